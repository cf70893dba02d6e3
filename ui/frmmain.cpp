#include "frmmain.h"

#include "catalogue.h"
#include "clock.h"
#include "commport.h"
#include "devicemenu.h"
#include "engine.h"
#include "menuvalues.h"
#include "messagereporter.h"
#include "modfunction.h"
#include "modresorce.h"
#include "monitorbox.h"
#include "qteventpass.h"
#include "serialcontrol.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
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

#include <exception>

namespace {

// The layout is given in twips; Qt's device-independent pixel is 15 twips.
constexpr int TwipsPerPixel = 15;

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
                        height / TwipsPerPixel);
}

// A label that sizes itself to its caption, from its top-left corner.
void placeAutoSized(QLabel *label, int left, int top)
{
    label->move(left / TwipsPerPixel, top / TwipsPerPixel);
    label->adjustSize();
}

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

// A failure that reached a handler: the common failure box.
void reportException(const std::exception &error)
{
    if (const auto *serial = dynamic_cast<const SerialError *>(&error))
        ReportFailure(serial->description());
    else
        ReportFailure(QString::fromLocal8Bit(error.what()));
}

} // namespace

frmMain::frmMain(SerialControl &MSComm1, Clock *clock, EventPass *eventPass, QWidget *parent)
    : QMainWindow(parent),
      MSComm1(MSComm1),
      m_monitorLog(*this),
      m_exitHandler([this] {
          // Gone from the screen at once, even while an exchange still waits
          // inside its own event passes; the event loop ends when it returns.
          hide();
          QCoreApplication::exit(0);
      })
{
    if (!clock) {
        m_ownClock = std::make_unique<SteadyClock>();
        clock = m_ownClock.get();
    }
    if (!eventPass) {
        m_ownEventPass = std::make_unique<QtEventPass>(*clock);
        eventPass = m_ownEventPass.get();
    }
    m_engine = std::make_unique<Engine>(MSComm1, m_monitorLog, *this, *clock, *eventPass);
    connect(&MSComm1, &SerialControl::OnComm, this, &frmMain::MSComm1_OnComm);

    buildControls();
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
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    Frame1 = new QGroupBox(QStringLiteral("Command Controls"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, 240, 0, 3975, 5415);

    cmdSendCommand = new QPushButton(QStringLiteral("&Send Command"), Frame1);
    cmdSendCommand->setObjectName(QStringLiteral("cmdSendCommand"));
    place(cmdSendCommand, 1920, 240, 1815, 375);
    cmdSendCommand->setAutoDefault(false);

    Label2 = new QLabel(QStringLiteral("Commands List"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    placeAutoSized(Label2, 240, 480);

    lisCommands = new QListWidget(Frame1);
    lisCommands->setObjectName(QStringLiteral("lisCommands"));
    lisCommands->setAccessibleName(QStringLiteral("Commands List"));
    place(lisCommands, 240, 720, 3495, 2400);
    for (const CatalogueEntry &entry : Catalogue())
        lisCommands->addItem(QString::fromLatin1(entry.text));
    lisCommands->setSelectionMode(QAbstractItemView::SingleSelection);
    lisCommands->setCurrentRow(-1);

    Label4 = new QLabel(QStringLiteral("Command Parameter:( )"), Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    placeAutoSized(Label4, 240, 3360);

    txtParameter = new QLineEdit(QStringLiteral("Prameter"), Frame1);
    txtParameter->setObjectName(QStringLiteral("txtParameter"));
    txtParameter->setAccessibleName(QStringLiteral("Command Parameter"));
    place(txtParameter, 240, 3600, 3495, 270);

    Label3 = new QLabel(QStringLiteral("Write Data:( )"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    placeAutoSized(Label3, 240, 3960);

    txtWriteData = new QPlainTextEdit(Frame1);
    txtWriteData->setObjectName(QStringLiteral("txtWriteData"));
    txtWriteData->setAccessibleName(QStringLiteral("Write Data"));
    place(txtWriteData, 240, 4200, 3495, 975);
    txtWriteData->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtWriteData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtWriteData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtWriteData->setTabChangesFocus(true);
    txtWriteData->setPlainText(QStringLiteral("First data\nSecond data\nThird data\n"));

    Frame2 = new QGroupBox(QStringLiteral("Communication Monitor"), client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    place(Frame2, 4440, 0, 4815, 5415);

    optHEX = new QRadioButton(QStringLiteral("&HEX"), Frame2);
    optHEX->setObjectName(QStringLiteral("optHEX"));
    place(optHEX, 240, 480, 735, 180);
    optHEX->setChecked(true);

    optASCII = new QRadioButton(QStringLiteral("&ASCII"), Frame2);
    optASCII->setObjectName(QStringLiteral("optASCII"));
    place(optASCII, 1080, 480, 975, 180);

    cmdClearMonitor = new QPushButton(QStringLiteral("Clear &Monitor"), Frame2);
    cmdClearMonitor->setObjectName(QStringLiteral("cmdClearMonitor"));
    place(cmdClearMonitor, 3000, 240, 1575, 375);
    cmdClearMonitor->setAutoDefault(false);

    txtMonitor = new MonitorBox(Frame2);
    txtMonitor->setObjectName(QStringLiteral("txtMonitor"));
    txtMonitor->setAccessibleName(QStringLiteral("Communication Monitor"));
    place(txtMonitor, 240, 720, 4335, 4455);
    txtMonitor->replaceAll(startupText());

    labMessage = new QLabel(client);
    labMessage->setObjectName(QStringLiteral("labMessage"));
    place(labMessage, 240, 5640, 6375, 495);

    labCommStatus = new QLabel(client);
    labCommStatus->setObjectName(QStringLiteral("labCommStatus"));
    place(labCommStatus, 6840, 5640, 2415, 495);

    for (QLabel *line : {labMessage, labCommStatus}) {
        line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->setWordWrap(true);
    }
    labMessage->setText(QStringLiteral("Message : Please open communication port on pull down menu."));
    labCommStatus->setText(QStringLiteral("Comm port status : closed"));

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
    for (int index = 0; index < captions.size(); ++index) {
        QAction *entry = menu->addAction(captions[index]);
        entry->setObjectName(QLatin1String(arrayName) + QLatin1Char('_') + QString::number(index));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        entries << entry;
    }
    return entries;
}

void frmMain::buildMenus()
{
    auto submenu = [](QMenu *parentMenu, const char *name, const QString &caption) {
        QMenu *menu = parentMenu->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };

    menFile = menuBar()->addMenu(QStringLiteral("&File"));
    menFile->setObjectName(QStringLiteral("menFile"));
    menExit = menFile->addAction(QStringLiteral("E&xit"));
    menExit->setObjectName(QStringLiteral("menExit"));
    connect(menExit, &QAction::triggered, this, &frmMain::menExit_Click);

    menComm = menuBar()->addMenu(QStringLiteral("&Comm"));
    menComm->setObjectName(QStringLiteral("menComm"));
    menPortOpen = submenu(menComm, "menPortOpen", QStringLiteral("Port &Open"));
    menCommNo = buildValueMenu(menPortOpen, "menCommNo",
                               {QStringLiteral("Comm 1"), QStringLiteral("Comm 2"), QStringLiteral("Comm 3"),
                                QStringLiteral("Comm 4")},
                               &frmMain::menCommNo_Click);
    menPortClose = menComm->addAction(QStringLiteral("Port &Close"));
    menPortClose->setObjectName(QStringLiteral("menPortClose"));
    connect(menPortClose, &QAction::triggered, this, &frmMain::menPortClose_Click);
    menSP = menComm->addSeparator();
    menSP->setObjectName(QStringLiteral("menSP"));

    menBaudrate = submenu(menComm, "menBaudrate", QStringLiteral("&Baud rate"));
    menBaudrateValue = buildValueMenu(menBaudrate, "menBaudrateValue",
                                      {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                                       QStringLiteral("9600"), QStringLiteral("19200")},
                                      &frmMain::menBaudrateValue_Click);
    menBitLenght = submenu(menComm, "menBitLenght", QStringLiteral("Bit &Length"));
    menBitlengthValue = buildValueMenu(menBitLenght, "menBitlengthValue",
                                       {QStringLiteral("7 bits"), QStringLiteral("8 bits")},
                                       &frmMain::menBitlengthValue_Click);
    menParity = submenu(menComm, "menParity", QStringLiteral("&Parity"));
    menParityValue = buildValueMenu(menParity, "menParityValue",
                                    {QStringLiteral("Even"), QStringLiteral("Odd"), QStringLiteral("None")},
                                    &frmMain::menParityValue_Click);
    menStopbit = submenu(menComm, "menStopbit", QStringLiteral("&Stop Bit"));
    menStopbitValue = buildValueMenu(menStopbit, "menStopbitValue",
                                     {QStringLiteral("1 bit"), QStringLiteral("2 bits")},
                                     &frmMain::menStopbitValue_Click);
    menBCClength = submenu(menComm, "menBCClength", QStringLiteral("BCC le&ngth"));
    menBCClengthValue = buildValueMenu(menBCClength, "menBCClengthValue",
                                       {QStringLiteral("1 byte"), QStringLiteral("2 byte + CR")},
                                       &frmMain::menBCClengthValue_Click);

    menAbout = menuBar()->addMenu(QStringLiteral("A&bout"));
    menAbout->setObjectName(QStringLiteral("menAbout"));
    menAboutSoftware = menAbout->addAction(QStringLiteral("A&bout Software"));
    menAboutSoftware->setObjectName(QStringLiteral("menAboutSoftware"));
    connect(menAboutSoftware, &QAction::triggered, this, &frmMain::menAboutSoftware_Click);
}

void frmMain::Form_Load()
{
    setWindowTitle(QString::fromLatin1(SoftInfo::SoftTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(sizeHint()); // the client area and the menu bar above it

    centreOnScreen();

    modResorce::LoadDefaults();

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
            CommClose(MSComm1, *this);
            CommOpen(MSComm1, *this);
        }
    } catch (const std::exception &error) {
        reportException(error);
    }
}

void frmMain::menCommNo_Click(int Index)
{
    modResorce::CommSetting.Port = MenuValues::portForIndex(Index);
    SetMenuCheck(menCommNo, 3, qint16(Index));
    CommOpen(MSComm1, *this);
}

void frmMain::menBaudrateValue_Click(int Index)
{
    modResorce::CommSetting.Baudrate = MenuValues::baudrateForIndex(Index);
    SetMenuCheck(menBaudrateValue, 4, qint16(Index));
}

void frmMain::menBitlengthValue_Click(int Index)
{
    modResorce::CommSetting.Bitlength = MenuValues::bitlengthForIndex(Index);
    SetMenuCheck(menBitlengthValue, 1, qint16(Index));
}

void frmMain::menParityValue_Click(int Index)
{
    modResorce::CommSetting.Parity = MenuValues::parityForIndex(Index);
    SetMenuCheck(menParityValue, 2, qint16(Index));
}

void frmMain::menStopbitValue_Click(int Index)
{
    modResorce::CommSetting.Stopbit = MenuValues::stopbitForIndex(Index);
    SetMenuCheck(menStopbitValue, 1, qint16(Index));
}

void frmMain::menBCClengthValue_Click(int Index)
{
    modResorce::BCCMode = MenuValues::bccModeForIndex(Index);
    SetMenuCheck(menBCClengthValue, 1, qint16(Index));
}

void frmMain::menExit_Click()
{
    m_exitHandler();
}

void frmMain::menPortClose_Click()
{
    CommClose(MSComm1, *this);
}

void frmMain::menAboutSoftware_Click()
{
    m_monitorLog.showAboutBanner();
}

void frmMain::optHEX_Click()
{
    m_monitorLog.showHexBanner();
}

void frmMain::optASCII_Click()
{
    m_monitorLog.showAsciiBanner();
}

void frmMain::cmdClearMonitor_Click()
{
    m_monitorLog.clear();
}

int frmMain::selectedIndex() const
{
    const QList<QListWidgetItem *> selected = lisCommands->selectedItems();
    return selected.isEmpty() ? -1 : lisCommands->row(selected.first());
}

QString frmMain::writeDataText() const
{
    // The box breaks its lines with "\n"; the command text wants CR LF.
    QString text = txtWriteData->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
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
        // With nothing selected the list gives the empty text, which names no
        // command: the empty command text is framed and sent.
        const int index = selectedIndex();
        const QByteArray entry = index >= 0 ? lisCommands->item(index)->text().toLatin1() : QByteArray();
        if (IsHeaderLine(entry))
            return;
        const QByteArray command = MakeCommand(entry, txtParameter->text(), writeDataText());
        m_engine->SendProcess(MakeSendData(command));
    } catch (const std::exception &error) {
        reportException(error);
    }
}

void frmMain::MSComm1_OnComm()
{
    try {
        if (MSComm1.CommEvent() == CommEvents::comEvDeviceLost)
            CommLost(MSComm1, *this);
    } catch (const std::exception &error) {
        reportException(error);
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    CommClose(MSComm1, *this);
    event->accept();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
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
    labCommStatus->setText(labelText(text));
    // The line is too small for a device path; its tip names the open port's device.
    labCommStatus->setToolTip(m_deviceMenu && MSComm1.PortOpen() ? m_deviceMenu->details(MSComm1.CommPort())
                                                                 : QString());
}

void frmMain::setMessageLine(const QString &text)
{
    labMessage->setText(labelText(text));
    // A long device path or a hint goes beyond the line; the tip shows all of it.
    labMessage->setToolTip(labelText(text));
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

QByteArray frmMain::text() const
{
    return txtMonitor->text();
}

qsizetype frmMain::textLength() const
{
    return txtMonitor->textLength();
}

void frmMain::setCaretPosition(qsizetype position)
{
    txtMonitor->setCaretPosition(position);
}

void frmMain::insertAtCaret(const QByteArray &text)
{
    txtMonitor->insertAtCaret(text);
}

void frmMain::replaceAll(const QByteArray &text)
{
    txtMonitor->replaceAll(text);
}

bool frmMain::isAsciiSelected() const
{
    return optASCII->isChecked();
}
