/*
 * Writes a trace into a monitor box, either from a list of records already in memory or from a
 * file read in timed batches. Both ways start in showRecords, which begins a fresh log; the
 * streamed way then opens a new reader and lets the m_batch timer call readBatch until the reader
 * has no more to give. Whether that timer is active is the one sign that reading goes on, and both
 * isReading and the summary depend on it. A change of view options runs showRecords again, even in
 * the middle of a reading.
 */
#include "ui/traceviewer.h"

#include "ui/monitorbox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

// A batch of records at a time, so that the window stays responsive while
// a large file is read.
constexpr qint64 BatchMs = 30;

} // namespace

TraceViewer::TraceViewer(const QString &path, const QList<TraceRecord> &records, const QString &error,
                         QWidget *parent)
    : QMainWindow(parent), m_path(path), m_records(records), m_error(error)
{
    // build must come first: showRecords takes the view options from the log and writes to the
    // summary label, and both are made there.
    build();
    showRecords();
}

TraceViewer::TraceViewer(const QString &path, qsizetype maximumLines, QWidget *parent)
    : QMainWindow(parent), m_path(path), m_streamed(true), m_maximumLines(maximumLines)
{
    build();
    // An interval of 0 fires whenever the event loop has handled what is waiting, so input and
    // painting get their turn between batches.
    m_batch.setInterval(0);
    connect(&m_batch, &QTimer::timeout, this, &TraceViewer::readBatch);
    showRecords();
}

TraceViewer::~TraceViewer() = default;

void TraceViewer::build()
{
    setWindowTitle(QStringLiteral("cardtool trace: %1").arg(QFileInfo(m_path).fileName()));
    m_box = new MonitorBox(this);
    m_box->setObjectName(QStringLiteral("txtMonitor"));
    m_box->setAccessibleName(QStringLiteral("Communication Monitor"));
    m_box->setReadOnly(true);
    setCentralWidget(m_box);
    resize(900, 600);
    // Wide enough for a HEX line of 24 bytes with its time stamp.
    m_box->fitFixedFontTo({QByteArray(21 + 3 + 24 * 3, '0')});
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
    for (QAction *option : {m_timestamps, m_explain}) {
        option->setCheckable(true);
        // triggered comes from the operator's choice and not from setChecked. The setChecked calls
        // in setViewOptions therefore do not come back here, and viewOptionsChanged is emitted for
        // menu choices but not for a direct call of setViewOptions.
        connect(option, &QAction::triggered, this, [this] {
            const MonitorViewOptions options{m_timestamps->isChecked(), m_explain->isChecked()};
            setViewOptions(options);
            emit viewOptionsChanged(options);
        });
    }

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("labTrace"));
    // A path or an error text with angle brackets in it shows as written instead of being taken
    // for markup.
    m_summary->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_summary, 1);
}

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
    // The options are copied out above because this assignment destroys the log that held them.
    m_log = std::make_unique<MonitorLog>(*m_box);
    m_log->setViewOptions(options);
    m_log->setMaximumLines(m_maximumLines);
    m_log->clear();
    if (!m_streamed) {
        for (const TraceRecord &record : m_records)
            m_log->showTraceRecord(record);
        showSummary();
        return;
    }
    // From the file's start again.
    m_reader = std::make_unique<TraceReader>();
    m_read = 0;
    m_error.clear();
    if (!m_reader->open(m_path)) {
        m_error = m_reader->error();
        // The timer may still run from an earlier reading when the options change; left active, it
        // would call readBatch on a reader that did not open.
        m_batch.stop();
        showSummary();
        emit readFailed(m_error);
        return;
    }
    showSummary();
    m_batch.start();
}

void TraceViewer::readBatch()
{
    QElapsedTimer batch;
    batch.start();
    TraceRecord record;
    // The time is checked before each record, so a batch overruns by no more than the record in
    // hand.
    while (batch.elapsed() < BatchMs) {
        if (!m_reader->next(&record)) {
            // next gives false at the end of the file and at a bad line alike; an empty error
            // tells the end. The timer stops before showSummary, which would otherwise still
            // report a reading in progress.
            m_batch.stop();
            m_error = m_reader->error();
            m_reader->close();
            showSummary();
            if (!m_error.isEmpty())
                emit readFailed(m_error);
            return;
        }
        ++m_read;
        m_log->showTraceRecord(record);
    }
    showSummary();
}

void TraceViewer::showSummary()
{
    const qint64 count = m_streamed ? m_read : m_records.size();
    QString text = QStringLiteral("%1: %2 records").arg(m_path).arg(count);
    if (m_batch.isActive()) {
        const qint64 size = m_reader->fileSize();
        // 300 of 1200 bytes gives 25. An empty file counts as 100, which avoids a division by
        // zero, and the cap holds if the position passes the size.
        const int percent = size > 0 ? int(qMin<qint64>(100, m_reader->position() * 100 / size)) : 100;
        text += QStringLiteral(" so far, reading (%1 % of the file, line %2)").arg(percent).arg(m_reader->lineNumber());
    }
    if (!m_error.isEmpty())
        text += QStringLiteral("; read up to a bad line: ") + m_error;
    m_summary->setText(text);
    m_summary->setToolTip(text);
}
