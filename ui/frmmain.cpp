#include "ui/frmmain.h"

#include "core/catalogue.h"
#include "core/menuvalues.h"
#include "core/messageboxes.h"
#include "core/messagetexts.h"
#include "ui/commandchoice.h"
#include "ui/controltable.h"
#include "ui/counterfields.h"
#include "ui/devicemenu.h"
#include "ui/findbar.h"
#include "ui/monitormenus.h"
#include "ui/screenfit.h"
#include "ui/sendrefusal.h"
#include "ui/settingmarks.h"
#include "ui/statuslines.h"
#include "monitor/tracefile.h"
#include "ui/monitorbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>

#include <exception>
#include <utility>

namespace {

bool isEnterKey(const QKeyEvent *key)
{
    // Ctrl+Enter is left out because it is a shortcut of the whole window that sends by itself.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & Qt::ControlModifier);
}

} // namespace

frmMain::frmMain(SerialControl &MSComm1, MessageBoxes &boxes, Clock *clock, EventPass *eventPass, QWidget *parent)
    : QMainWindow(parent),
      m_boxes(boxes),
      m_exitHandler([] { QCoreApplication::exit(0); })
{
    setupForm(this);
    m_choice = std::make_unique<CommandChoice>(*lisCommands, *txtParameter, *txtWriteData);
    m_statusLines = std::make_unique<StatusLines>(*labMessage, *labCommStatus, *menPortOpen, *menPortClose);
    m_session = std::make_unique<PortSession>(MSComm1, *txtMonitor, *m_statusLines, boxes, clock, eventPass);
    m_statusLines->setSession(m_session.get());
    m_session->setTraceKept(true);
    // A change of the View options draws the monitor again from what it was given.
    m_session->monitorLog().setHistoryKept(true);
    connectHandlers();
    showCounters();
    Form_Load();
}

// The body runs before the members are destroyed, so the session is still there to let go of its
// writer.
frmMain::~frmMain()
{
    // The session outlives the file it records to.
    if (m_recording)
        m_session->setTraceWriter(nullptr);
}

void frmMain::connectHandlers()
{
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
    // The View menu's entries, in the order of MonitorMenuActions.
    const MonitorMenuActions view{menTimestamps, menExplain,   menControlNames, menHideHandshake, menShowBoth,
                                  menShowSent,   menShowReceived, menFind,      menFindNext,      menFindPrevious};
    m_monitorMenus = new MonitorMenus(view, m_session->monitorLog(), *txtMonitor->findBar(), this);
    connect(m_monitorMenus, &MonitorMenus::viewOptionsChanged, this, &frmMain::viewOptionsChanged);

    m_settingMarks = new SettingMarks(*m_session,
                                      {menCommNo, menBaudrateValue, menBitlengthValue, menParityValue,
                                       menStopbitValue, menBCClengthValue},
                                      this);
    connect(m_session.get(), &PortSession::countersChanged, this, &frmMain::showCounters);
    // Lines that a held view could not take come when it follows again.
    connect(txtMonitor, &MonitorBox::followingChanged, this, [this](bool following) {
        if (following)
            m_session->monitorLog().catchUp();
    });
    auto *refusal = new SendRefusal(statusBar(), cmdSendCommand, this);
    connect(m_session.get(), &PortSession::lineEvent, refusal, &SendRefusal::takeLineEvent);

    connect(menRecordTrace, &QAction::triggered, this, &frmMain::menRecordTrace_Click);
    connect(menSendRawBlock, &QAction::triggered, this, &frmMain::menSendRawBlock_Click);
    // Keys of the whole window.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &frmMain::cmdSendCommand_Click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
            &frmMain::cmdClearMonitor_Click);
}

void frmMain::setViewOptions(const MonitorViewOptions &options)
{
    m_monitorMenus->setViewOptions(options);
}

QSize frmMain::layoutSize() const
{
    const QSize client = LayoutClientSize(m_layoutScale);
    // The bars count by their size hints, so the result can be used before the window has been
    // shown and laid out.
    return QSize(client.width(), client.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

void frmMain::Form_Load()
{
    setWindowTitle(QString::fromLatin1(SoftInfo::SoftTitle));
    // At the layout's size, and larger as the operator likes; never smaller,
    // nor larger than the screen's available area (screenfit.h).
    ScreenFit::FitToScreen(this, layoutSize(), layoutSize());
    new ScreenFit::ScreenFitter(this, [this] { return layoutSize(); }, [this] { return layoutSize(); });

    m_session->loadDefaults();

    // The check marks on the entries that give the defaults; no port entry has one yet.
    m_settingMarks->showDefaults();

    setPortCloseEnabled(false);
}

// This handler and the five value handlers after it set no mark themselves; showSettingChosen does
// so on the session's settingChosen signal.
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
    // Comes last, so that a handler given through setExitHandler also runs after the port was told
    // to close.
    m_exitHandler();
}

void frmMain::menPortClose_Click()
{
    m_session->closePort(QStringLiteral("Port closed"));
    m_settingMarks->clearPortMark();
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
    QString error;
    if (!m_session->monitorLog().clear(&error))
        m_boxes.showFailure(error);
}

void frmMain::lisCommands_Click()
{
    const QListWidgetItem *item = m_choice->selectedItem();
    if (!item || IsHeaderLine(item->text().toLatin1()))
        return;
    setMessageLine(MessageTexts::commandChosen(item->text()));
}

void frmMain::lisCommands_DblClick()
{
    cmdSendCommand_Click();
}

void frmMain::cmdSendCommand_Click()
{
    try {
        if (!m_session->portOpen()) {
            m_boxes.showNotice(MessageTexts::settingErrorTitle(), MessageTexts::portClosedNotice());
            return;
        }
        // Nothing selected is like a header line: no command, nothing sent.
        const CatalogueEntry *entry = m_choice->selectedEntry();
        if (!entry || IsHeaderLine(entry->text))
            return;
        CommandRequest request;
        QString failure;
        // The command without its data would be a different command.
        if (!m_choice->request(*entry, &request, &failure)) {
            m_boxes.showFailure(failure);
            setMessageLine(MessageTexts::commandNotSent(m_choice->selectedItem()->text()));
            return;
        }
        m_session->sendCommand(request);
    } catch (const std::exception &error) {
        ShowError(m_boxes, error);
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    m_session->closePort(QStringLiteral("Window closed"));
    event->accept();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in these two controls are looked at. Other events go to the base class
    // unchanged.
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
    m_statusLines->setDeviceMenu(&devices);
    devices.attach(this, menPortOpen, menCommNo, [this](int Index) {
        // Chosen while a port is open: that port closes first.
        if (m_session->portOpen())
            m_session->closePort(QStringLiteral("Port closed for another device"));
        menCommNo_Click(Index);
        return m_session->portOpen();
    });
}

void frmMain::showCounters()
{
    labCounters->showCounters(m_session->counters());
}
