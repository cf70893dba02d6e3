/*
 * Builds the main window's controls, menus and status bar and keeps pointers to them in members
 * that a derived window uses. setupForm first makes the client area and has BuildControls fill it,
 * then looks the widgets up by name, loads the command list and the monitor, and ends with the
 * menu bar. Two helpers create and name the value entries and submenus. The order within
 * setupControls matters: a control's pointer is usable only after its lookup, and the monitor's
 * font is fitted before its text goes in.
 */
#include "ui/frmmainform.h"

#include "core/catalogue.h"
#include "monitor/monitorlog.h"
#include "ui/controltable.h"
#include "ui/elidedlabel.h"
#include "ui/monitorbox.h"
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
    // The layout is fixed in pixels, so the font is too: 11 pixels, the size
    // of the small dialog fonts that such layouts are made for, whatever the
    // font scaling of the desktop.
    QFont windowFont = window->font();
    windowFont.setPixelSize(11);
    window->setFont(windowFont);

    auto *client = new QWidget(window);
    // The client gets its size here because BuildControls runs before the window has been laid
    // out; the minimum keeps the window from shrinking below the pixel layout.
    client->setMinimumSize(ClientWidth, ClientHeight);
    client->resize(ClientWidth, ClientHeight);
    window->setCentralWidget(client);
    m_client = client;

    const QHash<QString, QWidget *> controls = BuildControls(client);
    // The field's declared type picks the cast. A name absent from the hash, or a widget of
    // another class, gives null and trips the assert, so a control renamed or retyped in its table
    // must change here or in the header too.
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

    // Row n of the list is catalogue entry n, as long as neither is reordered.
    for (const CatalogueEntry &entry : Catalogue())
        lisCommands->addItem(QString::fromLatin1(entry.text));
    lisCommands->setCurrentRow(-1);
    optHEX->setChecked(true);
    txtMonitor->setAsciiOption(optASCII);
    // Fixed pitch, so that HEX pairs stand in columns; as large as lets the
    // start-up text and the About banner fit the box without wrapping.
    txtMonitor->fitFixedFontTo(startupText().split('\n') + MonitorLog::aboutBanner().split('\n'));
    // replaceAll leaves the writing position at 0, so text inserted before setCaretPosition moves
    // it would land above the start-up text.
    txtMonitor->replaceAll(startupText());

    labCounters = new QLabel(window);
    labCounters->setObjectName(QStringLiteral("labCounters"));
    labCounters->setTextFormat(Qt::PlainText);
    // A temporary status bar message, such as the trace tools show, hides a widget added this way
    // until the message is gone.
    window->statusBar()->addWidget(labCounters, 1);
    window->statusBar()->setSizeGripEnabled(true);

    // The focus order; the command list holds the focus at start.
    const QList<QWidget *> order = {lisCommands, txtParameter, txtWriteData, cmdSendCommand,
                                    cmdClearMonitor, optHEX, optASCII, txtMonitor};
    // Eight widgets make seven pairs, from lisCommands and txtParameter to optASCII and
    // txtMonitor. They are linked front to back because each call places its second widget right
    // after its first.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    lisCommands->setFocus(Qt::OtherFocusReason);
}

void frmMainForm::setupMenus(QMainWindow *window)
{
    menFile = window->menuBar()->addMenu(QStringLiteral("&File"));
    menFile->setObjectName(QStringLiteral("menFile"));
    menSaveTrace = menFile->addAction(QStringLiteral("&Save Trace..."));
    menSaveTrace->setObjectName(QStringLiteral("menSaveTrace"));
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
    // The rows stand in menu order. The Comm menu's shortcut letters are O, C, B, L, P, S and N,
    // one for each entry, so a new row needs another letter.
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
    // The member pointers let one loop fill ten fields. The submenu is assigned first because the
    // next line reads it back as the parent of the entries.
    for (const ValueMenu &value : valueMenus) {
        this->*value.menu = buildSubmenu(menComm, value.menuName, value.caption);
        this->*value.entries = buildValueMenu(this->*value.menu, value.arrayName, value.captions);
    }

    // Called between Comm and About because the menu bar shows its menus in the order they are
    // added.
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
    // No action group joins these two, so both can be on at once.
    menTimestamps->setCheckable(true);
    menExplain->setCheckable(true);
}
