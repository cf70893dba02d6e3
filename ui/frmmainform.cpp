#include "ui/frmmainform.h"

#include "ui/commandchoice.h"

#include "core/catalogue.h"
#include "monitor/monitorlog.h"
#include "ui/controltable.h"
#include "ui/counterfields.h"
#include "ui/elidedlabel.h"
#include "ui/monitorbox.h"
#include "ui/passingmessage.h"
#include "ui/recordingfield.h"
#include "ui/screenfit.h"
#include "ui/valuemenus.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QKeySequence>
#include <QSizeGrip>
#include <QStatusBar>

namespace {

// Entry n of the returned list has caption n and the name arrayName_n, so the third baud rate
// caption becomes menBaudrateValue_2 at index 2. No entry is checked here: marking the current
// value is left to the caller.
QList<QAction *> buildValueMenu(QMenu *menu, const char *arrayName, const QStringList &captions)
{
    QList<QAction *> entries;
    auto *group = new QActionGroup(menu);
    // Checking one entry unchecks the previous one, and a click on the checked entry cannot clear
    // it.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int index = 0; index < captions.size(); ++index) {
        QAction *entry = menu->addAction(captions[index]);
        entry->setObjectName(QLatin1String(arrayName) + QLatin1Char('_') + QString::number(index));
        entry->setCheckable(true);
        // One choice of several: the menu shows radio marks.
        group->addAction(entry);
        entries << entry;
    }
    return entries;
}

QMenu *buildSubmenu(QMenu *parentMenu, const char *name, const QString &caption)
{
    QMenu *menu = parentMenu->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

QByteArray frmMainForm::startupText()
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
        // An empty string adds nothing here, so its CR LF alone makes a blank line.
        text += line;
        text += "\r\n";
    }
    return text;
}

void frmMainForm::setupForm(QMainWindow *window)
{
    setupControls(window);
    setupMenus(window);
}

void frmMainForm::setupControls(QMainWindow *window)
{
    // The desktop's font, and the layout scaled to it.
    m_layoutScale = LayoutScale(window->font());
    auto *client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    client->setMinimumSize(LayoutClientSize(m_layoutScale) - QSize(0, LayoutCompactHeight(m_layoutScale)));
    client->resize(LayoutClientSize(m_layoutScale));
    // On a screen too small for the layout the client scrolls.
    window->setCentralWidget(ScreenFit::ScrollingClient(client, window));
    m_client = client;

    const QHash<QString, QWidget *> controls = BuildControls(client, m_layoutScale);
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

    for (int index = 0; index < CatalogueSize; ++index) {
        const CatalogueEntry &entry = Catalogue()[size_t(index)];
        auto *item = new QListWidgetItem(QString::fromLatin1(entry.text), lisCommands);
        // The entry by its place in the catalogue, so that Send takes it by identity.
        item->setData(CommandChoice::CatalogueIndexRole, index);
        // A header stays in the list as a line of its own, drawn as a
        // header; it names no command, so it can be neither selected nor
        // stepped onto with the keys.
        if (IsHeaderLine(QByteArray(entry.text))) {
            QFont header = item->font();
            header.setBold(true);
            item->setFont(header);
            item->setForeground(lisCommands->palette().brush(QPalette::PlaceholderText));
            item->setFlags(Qt::NoItemFlags);
        }
    }
    // Nothing selected; the keys start above the first command, so that the
    // first Down chooses it (the list would otherwise put its place on the
    // first command as it takes the focus, and Down would step past it).
    lisCommands->setCurrentRow(-1);
    lisCommands->selectionModel()->setCurrentIndex(lisCommands->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    optHEX->setChecked(true);
    txtMonitor->setAsciiOption(optASCII);
    // Fixed pitch, so that HEX pairs stand in columns; as large as lets the
    // start-up text and the About banner fit the box without wrapping.
    txtMonitor->fitFixedFontTo(startupText().split('\n') + MonitorLog::aboutBanner().split('\n'));
    txtMonitor->replaceAll(startupText());
    giveMonitorRoom(controls);

    // Permanent fields at the right: passing messages show at the left, in
    // a line of their own that shortens them with an ellipsis.
    labCounters = new CounterFields(window);
    QStatusBar *bar = window->statusBar();
    bar->addPermanentWidget(labCounters);
    bar->setObjectName(QStringLiteral("staMain"));
    bar->setAccessibleName(QStringLiteral("Status bar"));
    bar->setSizeGripEnabled(true);
    labPassing = new PassingMessage(bar, window);
    labRecording = new RecordingField(bar);
    for (QSizeGrip *grip : bar->findChildren<QSizeGrip *>())
        grip->setAccessibleName(QStringLiteral("Resize the window"));
    window->menuBar()->setAccessibleName(QStringLiteral("Menu bar"));

    // Access keys for the boxes, through their labels.
    Label2->setBuddy(lisCommands);
    Label4->setBuddy(txtParameter);
    Label3->setBuddy(txtWriteData);
    for (QLabel *label : {Label2, Label4, Label3})
        label->adjustSize(); // with a buddy the "&" only marks the key
    cmdSendCommand->setToolTip(QStringLiteral("Send the selected command (F5, Ctrl+Return)"));
    cmdClearMonitor->setToolTip(QStringLiteral("Empty the monitor; the trace keeps everything (Ctrl+L)"));

    // The focus order; the command list holds the focus at start.
    const QList<QWidget *> order = {lisCommands, txtParameter, txtWriteData, cmdSendCommand,
                                    cmdClearMonitor, optHEX, optASCII, txtMonitor};
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    lisCommands->setFocus(Qt::OtherFocusReason);
}

void frmMainForm::giveMonitorRoom(const QHash<QString, QWidget *> &controls)
{
    // The width that the start-up text's longest line lacks, shared again
    // inside the window's first size (monitorroom.h).
    const int shortfall = MonitorShortfall(*txtMonitor, startupText().split('\n'));
    const QRect commands = Frame1->geometry().translated(Frame1->parentWidget()->pos());
    const QRect monitor = Frame2->geometry().translated(Frame2->parentWidget()->pos());
    const RowGaps gaps{commands.left(),
                       Frame1->width() - lisCommands->geometry().right() - 1,
                       monitor.left() - commands.right() - 1,
                       txtMonitor->x(),
                       Frame2->width() - txtMonitor->geometry().right() - 1,
                       m_client->width() - monitor.right() - 1};
    const int floor = qRound(90 * m_layoutScale / TwipsPerPixel);
    m_monitorRoom = ShareMonitorRoom(shortfall, ListSpare(*lisCommands), gaps, floor);
    if (m_monitorRoom.monitorWider() > 0)
        PlaceControls(m_client, controls, m_layoutScale, m_monitorRoom);
}

void frmMainForm::setupMenus(QMainWindow *window)
{
    menFile = window->menuBar()->addMenu(QStringLiteral("&File"));
    menFile->setObjectName(QStringLiteral("menFile"));
    menSaveTrace = menFile->addAction(QStringLiteral("&Save Trace..."));
    menSaveTrace->setObjectName(QStringLiteral("menSaveTrace"));
    menSaveTrace->setShortcut(QKeySequence::Save);
    menRecordTrace = menFile->addAction(QStringLiteral("&Record Trace..."));
    menRecordTrace->setObjectName(QStringLiteral("menRecordTrace"));
    menRecordTrace->setCheckable(true);
    menRecordTrace->setStatusTip(QStringLiteral("Write every block and verdict to a file as it happens (JSON Lines, as --trace)"));
    menFile->addSeparator();
    menExit = menFile->addAction(QStringLiteral("E&xit"));
    menExit->setObjectName(QStringLiteral("menExit"));

    menComm = window->menuBar()->addMenu(QStringLiteral("&Comm"));
    menComm->setObjectName(QStringLiteral("menComm"));
    menPortOpen = buildSubmenu(menComm, "menPortOpen", QStringLiteral("Port &Open"));
    menCommNo = buildValueMenu(menPortOpen, "menCommNo", ValueMenus::commNoCaptions());
    menPortClose = menComm->addAction(QStringLiteral("Port &Close"));
    menPortClose->setObjectName(QStringLiteral("menPortClose"));
    menSP = menComm->addSeparator();
    menSP->setObjectName(QStringLiteral("menSP"));

    // The settings' value menus, each a submenu of Comm with its array of entries.
    struct ValueMenu {
        QMenu *frmMainForm::*menu;
        const char *menuName;
        QString caption;
        QList<QAction *> frmMainForm::*entries;
        const char *arrayName;
        QStringList captions;
    };
    const ValueMenu valueMenus[] = {
        {&frmMainForm::menBaudrate, "menBaudrate", QStringLiteral("&Baud rate"), &frmMainForm::menBaudrateValue,
         "menBaudrateValue", ValueMenus::baudrateCaptions()},
        {&frmMainForm::menBitLenght, "menBitLenght", QStringLiteral("Bit &Length"), &frmMainForm::menBitlengthValue,
         "menBitlengthValue", ValueMenus::bitlengthCaptions()},
        {&frmMainForm::menParity, "menParity", QStringLiteral("&Parity"), &frmMainForm::menParityValue, "menParityValue",
         ValueMenus::parityCaptions()},
        {&frmMainForm::menStopbit, "menStopbit", QStringLiteral("&Stop Bit"), &frmMainForm::menStopbitValue,
         "menStopbitValue", ValueMenus::stopbitCaptions()},
        {&frmMainForm::menBCClength, "menBCClength", QStringLiteral("BCC le&ngth"), &frmMainForm::menBCClengthValue,
         "menBCClengthValue", ValueMenus::bccLengthCaptions()},
    };
    for (const ValueMenu &value : valueMenus) {
        this->*value.menu = buildSubmenu(menComm, value.menuName, value.caption);
        this->*value.entries = buildValueMenu(this->*value.menu, value.arrayName, value.captions);
    }

    // Apart from the command list: for bring-up only.
    menComm->addSeparator();
    menSendRawBlock = menComm->addAction(QStringLiteral("Send &Raw Block..."));
    menSendRawBlock->setObjectName(QStringLiteral("menSendRawBlock"));
    menSendRawBlock->setStatusTip(QStringLiteral("Send bytes exactly as typed: no framing, no BCC, no handshake"));

    setupViewMenu(window);

    menAbout = window->menuBar()->addMenu(QStringLiteral("A&bout"));
    menAbout->setObjectName(QStringLiteral("menAbout"));
    menAboutSoftware = menAbout->addAction(QStringLiteral("A&bout Software"));
    menAboutSoftware->setObjectName(QStringLiteral("menAboutSoftware"));
}

void frmMainForm::setupViewMenu(QMainWindow *window)
{
    menView = window->menuBar()->addMenu(QStringLiteral("&View"));
    menView->setObjectName(QStringLiteral("menView"));
    menTimestamps = menView->addAction(QStringLiteral("&Timestamps"));
    menTimestamps->setObjectName(QStringLiteral("menTimestamps"));
    menExplain = menView->addAction(QStringLiteral("&Explain"));
    menExplain->setObjectName(QStringLiteral("menExplain"));
    menControlNames = menView->addAction(QStringLiteral("&Control Characters by Name"));
    menControlNames->setObjectName(QStringLiteral("menControlNames"));
    menControlNames->setStatusTip(QStringLiteral("ASCII lines show <ENQ>, <ACK>, <CR> ... instead of empty boxes"));
    menTimestamps->setCheckable(true);
    menExplain->setCheckable(true);
    menControlNames->setCheckable(true);

    menView->addSeparator();
    menFind = menView->addAction(QStringLiteral("&Find..."));
    menFind->setObjectName(QStringLiteral("menFind"));
    menFind->setShortcut(QKeySequence::Find);
    menFindNext = menView->addAction(QStringLiteral("Find &Next"));
    menFindNext->setObjectName(QStringLiteral("menFindNext"));
    menFindNext->setShortcut(QKeySequence::FindNext);
    menFindPrevious = menView->addAction(QStringLiteral("Find Pre&vious"));
    menFindPrevious->setObjectName(QStringLiteral("menFindPrevious"));
    menFindPrevious->setShortcut(QKeySequence::FindPrevious);

    // What the monitor leaves out; the trace keeps everything.
    menView->addSeparator();
    menHideHandshake = menView->addAction(QStringLiteral("&Hide Handshake"));
    menHideHandshake->setObjectName(QStringLiteral("menHideHandshake"));
    menHideHandshake->setCheckable(true);
    menHideHandshake->setStatusTip(QStringLiteral("Leave ENQ, ACK and EOT out of the monitor (NAK and CAN still show)"));
    auto *directions = new QActionGroup(menView);
    directions->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const std::pair<QAction *frmMainForm::*, std::pair<const char *, const char *>> shows[] = {
        {&frmMainForm::menShowBoth, {"menShowBoth", "Show SD: &and RD:"}},
        {&frmMainForm::menShowSent, {"menShowSent", "Show &SD: Only"}},
        {&frmMainForm::menShowReceived, {"menShowReceived", "Show &RD: Only"}},
    };
    for (const auto &[member, names] : shows) {
        QAction *entry = menView->addAction(QLatin1String(names.second));
        entry->setObjectName(QLatin1String(names.first));
        entry->setCheckable(true);
        directions->addAction(entry);
        this->*member = entry;
    }
    menShowBoth->setChecked(true);
}
