/*
 * Shows the records of a trace in a read-only monitor box, with a menu for the view options and a
 * summary in the status bar. The window keeps its own copy of the records, because a changed
 * option is applied by writing them all again through a new MonitorLog. The box is made once and
 * stays; the logs that write to it come and go.
 */
#include "ui/traceviewer.h"

#include "ui/monitorbox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

TraceViewer::TraceViewer(const QString &path, const QList<TraceRecord> &records, const QString &error,
                         QWidget *parent)
    : QMainWindow(parent), m_records(records)
{
    setWindowTitle(QStringLiteral("cardtool trace: %1").arg(QFileInfo(path).fileName()));
    m_box = new MonitorBox(this);
    m_box->setObjectName(QStringLiteral("txtMonitor"));
    m_box->setAccessibleName(QStringLiteral("Communication Monitor"));
    m_box->setReadOnly(true);
    setCentralWidget(m_box);
    resize(900, 600);
    // Wide enough for a HEX line of 24 bytes with its time stamp.
    m_box->fitFixedFontTo({QByteArray(21 + 3 + 24 * 3, '0')});
    // The log writes to the box by reference, so the box comes first. It must also exist before
    // showRecords, which reads the options from the current log.
    m_log = std::make_unique<MonitorLog>(*m_box);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menFile"));
    QAction *exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("menExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menView"));
    m_timestamps = view->addAction(QStringLiteral("&Timestamps"));
    m_timestamps->setObjectName(QStringLiteral("menTimestamps"));
    m_explain = view->addAction(QStringLiteral("&Explain"));
    m_explain->setObjectName(QStringLiteral("menExplain"));
    // triggered comes from the user's choice but not from setChecked. So setViewOptions can set
    // the check marks without running this handler again, and viewOptionsChanged is emitted for a
    // choice in the menu only.
    for (QAction *option : {m_timestamps, m_explain}) {
        option->setCheckable(true);
        connect(option, &QAction::triggered, this, [this] {
            const MonitorViewOptions options{m_timestamps->isChecked(), m_explain->isChecked()};
            setViewOptions(options);
            emit viewOptionsChanged(options);
        });
    }

    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("labTrace"));
    summary->setTextFormat(Qt::PlainText);
    QString text = QStringLiteral("%1: %2 records").arg(path).arg(records.size());
    // An error does not keep the window from opening: the records read before it are shown, and
    // the summary tells why there are no more.
    if (!error.isEmpty())
        text += QStringLiteral("; read up to a bad line: ") + error;
    summary->setText(text);
    summary->setToolTip(text);
    statusBar()->addWidget(summary, 1);

    showRecords();
}

// The log goes before the box: members are destroyed first, and the box, a child widget, is
// deleted later by the base class.
TraceViewer::~TraceViewer() = default;

// Can be called from outside as well as by the menu, so it brings the check marks, the log and the
// shown text into line together.
void TraceViewer::setViewOptions(const MonitorViewOptions &options)
{
    m_timestamps->setChecked(options.timestamps);
    m_explain->setChecked(options.explain);
    m_log->setViewOptions(options);
    showRecords();
}

void TraceViewer::showRecords()
{
    // A log of its own each time: the gaps count from the first record again.
    const MonitorViewOptions options = m_log->viewOptions();
    // The options were copied out above because this assignment destroys the log that held them.
    m_log = std::make_unique<MonitorLog>(*m_box);
    m_log->setViewOptions(options);
    // The box outlives the log that filled it, so the new log clears before the records are
    // written again.
    m_log->clear();
    for (const TraceRecord &record : m_records)
        m_log->showTraceRecord(record);
}
