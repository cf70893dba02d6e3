#include "ui/frmmain.h"

#include "core/catalogue.h"
#include "core/menuvalues.h"
#include "core/messagereporter.h"
#include "core/messagetexts.h"
#include "link/serialcontrol.h"
#include "ui/controltable.h"
#include "ui/devicemenu.h"
#include "ui/elidedlabel.h"
#include "ui/monitorbox.h"
#include "ui/windowgrowth.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>

#include <exception>
#include <utility>

namespace {

// Window texts use CR LF between lines; a label breaks at "\n".
QString labelText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

bool isEnterKey(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & Qt::ControlModifier);
}

} // namespace

frmMain::frmMain(SerialControl &MSComm1, Clock *clock, EventPass *eventPass, QWidget *parent)
    : QMainWindow(parent),
      m_exitHandler([] { QCoreApplication::exit(0); })
{
    setupForm(this);
    m_session = std::make_unique<PortSession>(MSComm1, *txtMonitor, *this, clock, eventPass);
    m_session->setTraceKept(true);
    connectHandlers();
    showCounters();
    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::connectHandlers()
{
    m_client->installEventFilter(this); // its resize places the controls
    lisCommands->installEventFilter(this);
    txtParameter->installEventFilter(this);
    connect(cmdSendCommand, &QPushButton::clicked, this, &frmMain::cmdSendCommand_Click);
    connect(cmdClearMonitor, &QPushButton::clicked, this, &frmMain::cmdClearMonitor_Click);
    // An option's click is its becoming selected; the start-up choice writes no banner.
    connect(optHEX, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            optHEX_Click();
    });
    connect(optASCII, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            optASCII_Click();
    });
    connect(lisCommands, &QListWidget::itemSelectionChanged, this, &frmMain::lisCommands_Click);
    connect(lisCommands, &QListWidget::itemClicked, this, &frmMain::lisCommands_Click);
    connect(lisCommands, &QListWidget::itemDoubleClicked, this, &frmMain::lisCommands_DblClick);

    connect(menSaveTrace, &QAction::triggered, this, &frmMain::menSaveTrace_Click);
    connect(menExit, &QAction::triggered, this, &frmMain::menExit_Click);
    connect(menPortClose, &QAction::triggered, this, &frmMain::menPortClose_Click);
    connect(menAboutSoftware, &QAction::triggered, this, &frmMain::menAboutSoftware_Click);
    const std::pair<const QList<QAction *> *, void (frmMain::*)(int)> valueMenus[] = {
        {&menCommNo, &frmMain::menCommNo_Click},
        {&menBaudrateValue, &frmMain::menBaudrateValue_Click},
        {&menBitlengthValue, &frmMain::menBitlengthValue_Click},
        {&menParityValue, &frmMain::menParityValue_Click},
        {&menStopbitValue, &frmMain::menStopbitValue_Click},
        {&menBCClengthValue, &frmMain::menBCClengthValue_Click},
    };
    for (const auto &[entries, handler] : valueMenus) {
        for (int index = 0; index < entries->size(); ++index)
            connect(entries->at(index), &QAction::triggered, this, [this, handler = handler, index] {
                (this->*handler)(index);
            });
    }
    for (QAction *option : {menTimestamps, menExplain}) {
        connect(option, &QAction::triggered, this, [this] {
            const MonitorViewOptions options{menTimestamps->isChecked(), menExplain->isChecked()};
            m_session->monitorLog().setViewOptions(options);
            emit viewOptionsChanged(options);
        });
    }

    connect(m_session.get(), &PortSession::settingChosen, this, &frmMain::showSettingChosen);
    connect(m_session.get(), &PortSession::countersChanged, this, &frmMain::showCounters);
}

void frmMain::setViewOptions(const MonitorViewOptions &options)
{
    m_session->monitorLog().setViewOptions(options);
    menTimestamps->setChecked(options.timestamps);
    menExplain->setChecked(options.explain);
}

QSize frmMain::layoutSize() const
{
    return QSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

void frmMain::Form_Load()
{
    setWindowTitle(QString::fromLatin1(SoftInfo::SoftTitle));
    // At the layout's size, and larger as the operator likes; never smaller.
    setMinimumSize(layoutSize());
    resize(layoutSize());

    centreOnScreen();

    m_session->loadDefaults();

    // The check marks on the entries that give the defaults; no port entry has one yet.
    for (PortSession::Setting setting : {PortSession::Setting::Baudrate, PortSession::Setting::Bitlength,
                                         PortSession::Setting::Parity, PortSession::Setting::Stopbit,
                                         PortSession::Setting::BccMode})
        showSettingChosen(setting);

    setPortCloseEnabled(false);
}

void frmMain::centreOnScreen()
{
    // By the window's outer size, its frame included.
    if (const QScreen *shown = screen()) {
        const QRect area = shown->geometry();
        const QSize outer = frameGeometry().size();
        move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
    }
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known once the window is shown; centre again by it.
    if (!m_centredWithFrame) {
        m_centredWithFrame = true;
        if (frameGeometry().size() != size())
            centreOnScreen();
    }
}

void frmMain::SetMenuCheck(const QList<QAction *> &menuArray, qint16 upper, qint16 chosen)
{
    for (qint16 index = 0; index <= upper && index < menuArray.size(); ++index)
        menuArray[index]->setChecked(false);
    if (chosen >= 0 && chosen < menuArray.size())
        menuArray[chosen]->setChecked(true);
}

void frmMain::showSettingChosen(PortSession::Setting setting)
{
    using namespace MenuValues;
    const ResorceSettings &settings = m_session->settings();
    const CommSettingRecord &line = settings.CommSetting;
    switch (setting) {
    case PortSession::Setting::Port:
        SetMenuCheck(menCommNo, 3, qint16(indexOf(CommNoCount, portForIndex, line.Port)));
        break;
    case PortSession::Setting::Baudrate:
        SetMenuCheck(menBaudrateValue, 4, qint16(indexOf(BaudrateCount, baudrateForIndex, line.Baudrate)));
        break;
    case PortSession::Setting::Bitlength:
        SetMenuCheck(menBitlengthValue, 1, qint16(indexOf(BitlengthCount, bitlengthForIndex, line.Bitlength)));
        break;
    case PortSession::Setting::Parity:
        SetMenuCheck(menParityValue, 2, qint16(indexOf(ParityCount, parityForIndex, line.Parity)));
        break;
    case PortSession::Setting::Stopbit:
        SetMenuCheck(menStopbitValue, 1, qint16(indexOf(StopbitCount, stopbitForIndex, line.Stopbit)));
        break;
    case PortSession::Setting::BccMode:
        SetMenuCheck(menBCClengthValue, 1, qint16(indexOf(BCClengthCount, bccModeForIndex, settings.BCCMode)));
        break;
    }
}

void frmMain::menCommNo_Click(int Index)
{
    m_session->choosePort(MenuValues::portForIndex(Index));
}

void frmMain::menBaudrateValue_Click(int Index)
{
    m_session->setBaudrate(MenuValues::baudrateForIndex(Index));
}

void frmMain::menBitlengthValue_Click(int Index)
{
    m_session->setBitlength(MenuValues::bitlengthForIndex(Index));
}

void frmMain::menParityValue_Click(int Index)
{
    m_session->setParity(MenuValues::parityForIndex(Index));
}

void frmMain::menStopbitValue_Click(int Index)
{
    m_session->setStopbit(MenuValues::stopbitForIndex(Index));
}

void frmMain::menBCClengthValue_Click(int Index)
{
    m_session->setBccMode(MenuValues::bccModeForIndex(Index));
}

void frmMain::menExit_Click()
{
    // The program ends at once: a running exchange sends nothing more and its
    // waits end, the port closes, and the event loops end.
    hide();
    m_session->closePort(QStringLiteral("Exit"));
    m_exitHandler();
}

void frmMain::menPortClose_Click()
{
    m_session->closePort(QStringLiteral("Port closed"));
}

void frmMain::menAboutSoftware_Click()
{
    m_session->monitorLog().showAboutBanner();
}

void frmMain::optHEX_Click()
{
    m_session->monitorLog().showHexBanner();
}

void frmMain::optASCII_Click()
{
    m_session->monitorLog().showAsciiBanner();
}

void frmMain::cmdClearMonitor_Click()
{
    m_session->monitorLog().clear();
}

int frmMain::selectedIndex() const
{
    const QList<QListWidgetItem *> selected = lisCommands->selectedItems();
    return selected.isEmpty() ? -1 : lisCommands->row(selected.first());
}

QString frmMain::writeDataText() const
{
    // The raw text keeps every character as typed (the plain text would turn
    // a no-break space into a blank); only the box's own line breaks become
    // the CR LF that the command text wants.
    QString text = txtWriteData->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

void frmMain::lisCommands_Click()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    const QString entry = lisCommands->item(index)->text();
    if (IsHeaderLine(entry.toLatin1()))
        return;
    setMessageLine(MessageTexts::commandChosen(entry));
}

void frmMain::lisCommands_DblClick()
{
    cmdSendCommand_Click();
}

void frmMain::cmdSendCommand_Click()
{
    try {
        if (!m_session->portOpen()) {
            ReportNotice(MessageTexts::settingErrorTitle(), MessageTexts::portClosedNotice());
            return;
        }
        // Nothing selected is like a header line: no command, nothing sent.
        const int index = selectedIndex();
        if (index < 0)
            return;
        const QString entry = lisCommands->item(index)->text();
        if (m_session->sendCommand(entry.toLatin1(), txtParameter->text(), writeDataText())
            == PortSession::SendOutcome::DataRefused)
            setMessageLine(MessageTexts::commandNotSent(entry));
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    m_session->closePort(QStringLiteral("Window closed"));
    event->accept();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        growControls(m_client->size() - QSize(ClientWidth, ClientHeight));
        return false;
    }
    if (event->type() == QEvent::KeyPress && (watched == lisCommands || watched == txtParameter)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isEnterKey(key)) {
            cmdSendCommand_Click();
            // In the parameter box the key is discarded; the list still gets it.
            return watched == txtParameter;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::addDeviceMenu(DeviceMenu &devices)
{
    m_deviceMenu = &devices;
    devices.attach(this, menPortOpen, menCommNo, [this](int Index) {
        menCommNo_Click(Index);
        return m_session->portOpen();
    });
}

void frmMain::setCommStatus(const QString &text)
{
    // The line is too small for a device path; its tip names the open port's device.
    labCommStatus->setFullText(labelText(text), m_deviceMenu && m_session->portOpen()
                                                    ? m_deviceMenu->details(m_session->serialControl().CommPort())
                                                    : QString());
}

void frmMain::setMessageLine(const QString &text)
{
    labMessage->setFullText(labelText(text));
}

void frmMain::growControls(const QSize &extra)
{
    for (const ControlRow &row : MainWindowControls()) {
        QWidget *control = m_client->findChild<QWidget *>(QLatin1String(row.name));
        if (!control)
            continue;
        const QRect grown = GrownGeometry(LayoutRect(row), GrowthOf(QLatin1String(row.name)), extra);
        if (row.kind == ControlKind::Label)
            control->move(grown.topLeft()); // sized to its caption
        else
            control->setGeometry(grown);
    }
}

void frmMain::showCounters()
{
    labCounters->setText(m_session->counters().summary());
}

void frmMain::menSaveTrace_Click()
{
    QString filter = QStringLiteral("Text (*.txt)");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Trace"), QStringLiteral("cardtool-trace.txt"),
        QStringLiteral("Text (*.txt);;JSON Lines (*.jsonl)"), &filter);
    if (path.isEmpty())
        return;
    // The type chosen decides when the name says none.
    QString target = path;
    if (QFileInfo(path).suffix().isEmpty())
        target += filter.startsWith(QLatin1String("JSON")) ? QStringLiteral(".jsonl") : QStringLiteral(".txt");
    QString error;
    if (!saveTrace(target, &error))
        ReportFailure(error);
    else
        statusBar()->showMessage(
            QStringLiteral("Trace saved to %1 (%2 records)").arg(target).arg(m_session->trace().size()), 5000);
}

void frmMain::setPortOpenEnabled(bool enabled)
{
    menPortOpen->menuAction()->setEnabled(enabled);
}

void frmMain::setPortCloseEnabled(bool enabled)
{
    menPortClose->setEnabled(enabled);
}

void frmMain::beep()
{
    QApplication::beep();
}
