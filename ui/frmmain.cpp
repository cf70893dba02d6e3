#include "ui/frmmain.h"

#include "core/catalogue.h"
#include "core/outputfile.h"
#include "engine/clock.h"
#include "link/commport.h"
#include "ui/controltable.h"
#include "ui/devicemenu.h"
#include "ui/elidedlabel.h"
#include "engine/engine.h"
#include "core/menuvalues.h"
#include "core/messagereporter.h"
#include "core/frame.h"
#include "ui/monitorbox.h"
#include "engine/qteventpass.h"
#include "link/serialcontrol.h"
#include "monitor/tracefile.h"
#include "monitor/tracetext.h"
#include "ui/valuemenus.h"
#include "ui/windowgrowth.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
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
#include <QTime>

#include <exception>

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
      MSComm1(MSComm1),
      m_exitHandler([] { QCoreApplication::exit(0); })
{
    if (!clock) {
        m_ownClock = std::make_unique<SteadyClock>();
        clock = m_ownClock.get();
    }
    if (!eventPass) {
        m_ownEventPass = std::make_unique<QtEventPass>(*clock);
        eventPass = m_ownEventPass.get();
    }
    buildControls();
    m_monitorLog = std::make_unique<MonitorLog>(*txtMonitor);
    // The engine's clock is monotonic; the times of day count from now.
    m_monitorLog->blockClock().setOrigin(clock->nowMs(), QTime::currentTime().msecsSinceStartOfDay());
    m_engine = std::make_unique<Engine>(MSComm1, *m_monitorLog, *this, *clock, *eventPass);
    connect(m_engine.get(), &Engine::lineEvent, this, &frmMain::takeLineEvent);
    // The loss has a signal of its own: reading the kind of the latest OnComm
    // after the engine's handler (which may wait inside itself) could see a
    // later event, and report one loss twice.
    connect(&MSComm1, &SerialControl::DeviceLost, this, &frmMain::MSComm1_DeviceLost);

    buildMenus();
    Form_Load();
}

frmMain::~frmMain() = default;

QByteArray frmMain::startupText()
{
    static const char *const lines[] = {
        "Thank you for using Tamrel demo software. ",
        "This software was made in C++ with Qt and ",
        "its Qt Serial Port module.",
        "This is an open source program designed to help ",
        "you create software for Tamrel products.",
        "",
        "[How to operation]",
        "  1: Open communication port.",
        "  2: Select commands list item.",
        "  3: If parameter '( )' is required, input parameter in",
        "     [command parameter] or [write data].",
        "  4: Click [Send Command] button.",
        "  5: View communication contents and message.",
        "",
        "[Memo]",
        "  Monitor description",
        "  SD: Sent data to unit",
        "  RD: Received data from unit",
    };
    QByteArray text;
    for (const char *line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void frmMain::buildControls()
{
    // The layout is fixed in pixels, so the font is too: 11 pixels, the size
    // of the small dialog fonts that such layouts are made for, whatever the
    // font scaling of the desktop.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);

    auto *client = new QWidget(this);
    client->setMinimumSize(ClientWidth, ClientHeight);
    client->resize(ClientWidth, ClientHeight);
    client->installEventFilter(this); // its resize places the controls
    setCentralWidget(client);
    m_client = client;

    const QHash<QString, QWidget *> controls = BuildControls(client);
    auto control = [&controls](const char *name, auto *&field) {
        using Control = std::remove_reference_t<decltype(*field)>;
        field = qobject_cast<Control *>(controls.value(QLatin1String(name)));
        Q_ASSERT(field);
    };
    control("Frame1", Frame1);
    control("cmdSendCommand", cmdSendCommand);
    control("Label2", Label2);
    control("lisCommands", lisCommands);
    control("Label4", Label4);
    control("txtParameter", txtParameter);
    control("Label3", Label3);
    control("txtWriteData", txtWriteData);
    control("Frame2", Frame2);
    control("optHEX", optHEX);
    control("optASCII", optASCII);
    control("cmdClearMonitor", cmdClearMonitor);
    control("txtMonitor", txtMonitor);
    control("labMessage", labMessage);
    control("labCommStatus", labCommStatus);

    for (const CatalogueEntry &entry : Catalogue())
        lisCommands->addItem(QString::fromLatin1(entry.text));
    lisCommands->setCurrentRow(-1);
    optHEX->setChecked(true);
    txtMonitor->setAsciiOption(optASCII);
    // Fixed pitch, so that HEX pairs stand in columns; as large as lets the
    // start-up text and the About banner fit the box without wrapping.
    txtMonitor->fitFixedFontTo(startupText().split('\n') + MonitorLog::aboutBanner().split('\n'));
    txtMonitor->replaceAll(startupText());

    labCounters = new QLabel(this);
    labCounters->setObjectName(QStringLiteral("labCounters"));
    labCounters->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(labCounters, 1);
    statusBar()->setSizeGripEnabled(true);
    showCounters();

    // The focus order; the command list holds the focus at start.
    const QList<QWidget *> order = {lisCommands, txtParameter, txtWriteData, cmdSendCommand,
                                    cmdClearMonitor, optHEX, optASCII, txtMonitor};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    lisCommands->setFocus(Qt::OtherFocusReason);

    connect(cmdSendCommand, &QPushButton::clicked, this, &frmMain::cmdSendCommand_Click);
    connect(cmdClearMonitor, &QPushButton::clicked, this, &frmMain::cmdClearMonitor_Click);
    // An option's click is its becoming selected; the start-up choice above
    // writes no banner.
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
    lisCommands->installEventFilter(this);
    txtParameter->installEventFilter(this);
}

QList<QAction *> frmMain::buildValueMenu(QMenu *menu, const char *arrayName, const QStringList &captions,
                                         void (frmMain::*handler)(int))
{
    QList<QAction *> entries;
    auto *group = new QActionGroup(menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int index = 0; index < captions.size(); ++index) {
        QAction *entry = menu->addAction(captions[index]);
        entry->setObjectName(QLatin1String(arrayName) + QLatin1Char('_') + QString::number(index));
        entry->setCheckable(true);
        // One choice of several: the menu shows radio marks.
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        entries << entry;
    }
    return entries;
}

QMenu *frmMain::buildSubmenu(QMenu *parentMenu, const char *name, const QString &caption)
{
    QMenu *menu = parentMenu->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

void frmMain::buildMenus()
{
    menFile = menuBar()->addMenu(QStringLiteral("&File"));
    menFile->setObjectName(QStringLiteral("menFile"));
    menSaveTrace = menFile->addAction(QStringLiteral("&Save Trace..."));
    menSaveTrace->setObjectName(QStringLiteral("menSaveTrace"));
    connect(menSaveTrace, &QAction::triggered, this, &frmMain::menSaveTrace_Click);
    menFile->addSeparator();
    menExit = menFile->addAction(QStringLiteral("E&xit"));
    menExit->setObjectName(QStringLiteral("menExit"));
    connect(menExit, &QAction::triggered, this, &frmMain::menExit_Click);

    menComm = menuBar()->addMenu(QStringLiteral("&Comm"));
    menComm->setObjectName(QStringLiteral("menComm"));
    menPortOpen = buildSubmenu(menComm, "menPortOpen", QStringLiteral("Port &Open"));
    menCommNo = buildValueMenu(menPortOpen, "menCommNo", ValueMenus::commNoCaptions(), &frmMain::menCommNo_Click);
    menPortClose = menComm->addAction(QStringLiteral("Port &Close"));
    menPortClose->setObjectName(QStringLiteral("menPortClose"));
    connect(menPortClose, &QAction::triggered, this, &frmMain::menPortClose_Click);
    menSP = menComm->addSeparator();
    menSP->setObjectName(QStringLiteral("menSP"));

    // The settings' value menus, each a submenu of Comm with its array of entries.
    struct ValueMenu {
        QMenu *frmMain::*menu;
        const char *menuName;
        QString caption;
        QList<QAction *> frmMain::*entries;
        const char *arrayName;
        QStringList captions;
        void (frmMain::*handler)(int);
    };
    const ValueMenu valueMenus[] = {
        {&frmMain::menBaudrate, "menBaudrate", QStringLiteral("&Baud rate"), &frmMain::menBaudrateValue,
         "menBaudrateValue", ValueMenus::baudrateCaptions(), &frmMain::menBaudrateValue_Click},
        {&frmMain::menBitLenght, "menBitLenght", QStringLiteral("Bit &Length"), &frmMain::menBitlengthValue,
         "menBitlengthValue", ValueMenus::bitlengthCaptions(), &frmMain::menBitlengthValue_Click},
        {&frmMain::menParity, "menParity", QStringLiteral("&Parity"), &frmMain::menParityValue, "menParityValue",
         ValueMenus::parityCaptions(), &frmMain::menParityValue_Click},
        {&frmMain::menStopbit, "menStopbit", QStringLiteral("&Stop Bit"), &frmMain::menStopbitValue,
         "menStopbitValue", ValueMenus::stopbitCaptions(), &frmMain::menStopbitValue_Click},
        {&frmMain::menBCClength, "menBCClength", QStringLiteral("BCC le&ngth"), &frmMain::menBCClengthValue,
         "menBCClengthValue", ValueMenus::bccLengthCaptions(), &frmMain::menBCClengthValue_Click},
    };
    for (const ValueMenu &value : valueMenus) {
        this->*value.menu = buildSubmenu(menComm, value.menuName, value.caption);
        this->*value.entries = buildValueMenu(this->*value.menu, value.arrayName, value.captions, value.handler);
    }

    buildViewMenu();

    menAbout = menuBar()->addMenu(QStringLiteral("A&bout"));
    menAbout->setObjectName(QStringLiteral("menAbout"));
    menAboutSoftware = menAbout->addAction(QStringLiteral("A&bout Software"));
    menAboutSoftware->setObjectName(QStringLiteral("menAboutSoftware"));
    connect(menAboutSoftware, &QAction::triggered, this, &frmMain::menAboutSoftware_Click);
}

void frmMain::buildViewMenu()
{
    menView = menuBar()->addMenu(QStringLiteral("&View"));
    menView->setObjectName(QStringLiteral("menView"));
    menTimestamps = menView->addAction(QStringLiteral("&Timestamps"));
    menTimestamps->setObjectName(QStringLiteral("menTimestamps"));
    menExplain = menView->addAction(QStringLiteral("&Explain"));
    menExplain->setObjectName(QStringLiteral("menExplain"));
    for (QAction *option : {menTimestamps, menExplain}) {
        option->setCheckable(true);
        connect(option, &QAction::triggered, this, [this] {
            const MonitorViewOptions options{menTimestamps->isChecked(), menExplain->isChecked()};
            m_monitorLog->setViewOptions(options);
            emit viewOptionsChanged(options);
        });
    }
}

void frmMain::setViewOptions(const MonitorViewOptions &options)
{
    m_monitorLog->setViewOptions(options);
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

    modResorce = ResorceSettings();
    m_engine->setFraming(modResorce);

    SetMenuCheck(menBaudrateValue, 4, 3);
    SetMenuCheck(menBitlengthValue, 1, 0);
    SetMenuCheck(menParityValue, 2, 0);
    SetMenuCheck(menStopbitValue, 1, 0);
    SetMenuCheck(menBCClengthValue, 1, 0);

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
    try {
        for (qint16 index = 0; index <= upper && index < menuArray.size(); ++index)
            menuArray[index]->setChecked(false);
        if (chosen >= 0 && chosen < menuArray.size())
            menuArray[chosen]->setChecked(true);
        if (MSComm1.PortOpen()) {
            closePort(QStringLiteral("Port closed for new settings"));
            openPort();
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmMain::menCommNo_Click(int Index)
{
    modResorce.CommSetting.Port = MenuValues::portForIndex(Index);
    SetMenuCheck(menCommNo, 3, qint16(Index));
    openPort();
}

void frmMain::menBaudrateValue_Click(int Index)
{
    modResorce.CommSetting.Baudrate = MenuValues::baudrateForIndex(Index);
    SetMenuCheck(menBaudrateValue, 4, qint16(Index));
}

void frmMain::menBitlengthValue_Click(int Index)
{
    modResorce.CommSetting.Bitlength = MenuValues::bitlengthForIndex(Index);
    SetMenuCheck(menBitlengthValue, 1, qint16(Index));
}

void frmMain::menParityValue_Click(int Index)
{
    modResorce.CommSetting.Parity = MenuValues::parityForIndex(Index);
    SetMenuCheck(menParityValue, 2, qint16(Index));
}

void frmMain::menStopbitValue_Click(int Index)
{
    modResorce.CommSetting.Stopbit = MenuValues::stopbitForIndex(Index);
    SetMenuCheck(menStopbitValue, 1, qint16(Index));
}

void frmMain::menBCClengthValue_Click(int Index)
{
    modResorce.BCCMode = MenuValues::bccModeForIndex(Index);
    m_engine->setFraming(modResorce);
    SetMenuCheck(menBCClengthValue, 1, qint16(Index));
}

void frmMain::menExit_Click()
{
    // The program ends at once: a running exchange sends nothing more and its
    // waits end, the port closes, and the event loops end.
    hide();
    m_engine->abortExchange(QStringLiteral("Exit"));
    CommClose(MSComm1, *this);
    m_exitHandler();
}

void frmMain::menPortClose_Click()
{
    closePort(QStringLiteral("Port closed"));
}

void frmMain::openPort()
{
    CommOpen(MSComm1, *this, modResorce);
    if (MSComm1.PortOpen()) {
        m_engine->portOpened();
        // The counters tell what went over the line since it opened.
        m_counters.reset();
        showCounters();
    }
}

void frmMain::closePort(const QString &reason)
{
    m_engine->abortExchange(reason);
    CommClose(MSComm1, *this);
}

void frmMain::menAboutSoftware_Click()
{
    m_monitorLog->showAboutBanner();
}

void frmMain::optHEX_Click()
{
    m_monitorLog->showHexBanner();
}

void frmMain::optASCII_Click()
{
    m_monitorLog->showAsciiBanner();
}

void frmMain::cmdClearMonitor_Click()
{
    m_monitorLog->clear();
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
    setMessageLine(QStringLiteral("Command : ") + entry);
}

void frmMain::lisCommands_DblClick()
{
    cmdSendCommand_Click();
}

void frmMain::cmdSendCommand_Click()
{
    try {
        if (!MSComm1.PortOpen()) {
            ReportNotice(QStringLiteral("Setting Error"), QStringLiteral("Comm port closed! Please open comm port."));
            return;
        }
        // Nothing selected is like a header line: no command, nothing sent.
        const int index = selectedIndex();
        if (index < 0)
            return;
        const QString entryText = lisCommands->item(index)->text();
        const QByteArray entry = entryText.toLatin1();
        if (IsHeaderLine(entry))
            return;
        bool converted = true;
        const QByteArray command = MakeCommand(entry, txtParameter->text(), writeDataText(),
                                               modResorce.DataSeparator, &converted);
        if (!converted) {
            // The command without its data would be a different command.
            setMessageLine(QStringLiteral("Command : ") + entryText
                           + QStringLiteral(" not sent. Please confirm data box."));
            return;
        }
        m_engine->SendProcess(MakeSendData(command, modResorce));
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmMain::MSComm1_DeviceLost(const QString &description)
{
    CommLost(MSComm1, *this, description);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    closePort(QStringLiteral("Window closed"));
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
        return MSComm1.PortOpen();
    });
}

void frmMain::setCommStatus(const QString &text)
{
    // The line is too small for a device path; its tip names the open port's device.
    labCommStatus->setFullText(labelText(text), m_deviceMenu && MSComm1.PortOpen()
                                                    ? m_deviceMenu->details(MSComm1.CommPort())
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

void frmMain::takeLineEvent(const LineEvent &event)
{
    const TraceRecord record = SessionTrace::recordFor(event, m_engine->framing(), m_monitorLog->blockClock());
    m_trace.append(record);
    if (m_traceWriter && !m_traceWriter->write(record) && !m_traceFileFailed) {
        m_traceFileFailed = true; // once: the session goes on, the trace in memory keeps all
        ReportFailure(m_traceWriter->errorString());
    }
    m_counters.count(event, m_engine->framing());
    showCounters();
}

void frmMain::showCounters()
{
    labCounters->setText(m_counters.summary());
}

bool frmMain::saveTrace(const QString &path, QString *error) const
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jsonl") || suffix == QLatin1String("json"))
        return WriteTraceFile(path, m_trace.records(), error);
    QString reason;
    if (WriteOutputFile(path, TraceText(m_trace.records()), &reason))
        return true;
    *error = QStringLiteral("cannot write the trace to %1: %2").arg(path, reason);
    return false;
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
        statusBar()->showMessage(QStringLiteral("Trace saved to %1 (%2 records)").arg(target).arg(m_trace.size()), 5000);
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
