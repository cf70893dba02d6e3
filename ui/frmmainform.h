#pragma once

// The controls and menus of the main window, built and named as the window's
// description has them, in the manner of a form class from a designer: the
// controls from their table (controltable.h), the menus with their captions,
// value arrays and radio marks, the counters in the status bar, the monitor's
// start-up text. It connects nothing: the window (frmMain) inherits it, so
// that its handlers name every control and menu entry directly, and wires
// them itself.
//
// Every control and menu entry carries its name as its objectName. The entries
// of a value menu are named after their array with the entry's index:
// "menBaudrateValue_0" is "1200", "menBaudrateValue_3" is "9600", and so on
// for menCommNo, menBitlengthValue, menParityValue, menStopbitValue and
// menBCClengthValue. Submenus (menFile, menComm, menPortOpen, menBaudrate,
// menBitLenght, menParity, menStopbit, menBCClength, menAbout) are QMenu
// objects of those names; the separator is the action "menSP".
//
// Beside them: File, Save Trace (menSaveTrace); the View menu (menView) with
// Timestamps and Explain (menTimestamps, menExplain), both off at start; the
// link counters in the status bar (labCounters).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ElidedLabel;
class MonitorBox;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class frmMainForm {
public:
    // The client area below the menu bar, in device-independent pixels
    // (9525 x 6390 twips at 15 twips a pixel).
    static constexpr int ClientWidth = 635;
    static constexpr int ClientHeight = 426;

    // The monitor's start-up text: 18 lines, each ended by CR LF.
    static QByteArray startupText();

protected:
    // Builds every control and menu into the window, its client area first.
    void setupForm(QMainWindow *window);

    // The client area, whose size the controls follow.
    QWidget *m_client = nullptr;

    // The controls, by their names.
    QGroupBox *Frame1 = nullptr;
    QPushButton *cmdSendCommand = nullptr;
    QLabel *Label2 = nullptr;
    QListWidget *lisCommands = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtParameter = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *txtWriteData = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *optHEX = nullptr;
    QRadioButton *optASCII = nullptr;
    QPushButton *cmdClearMonitor = nullptr;
    MonitorBox *txtMonitor = nullptr;
    ElidedLabel *labMessage = nullptr;
    ElidedLabel *labCommStatus = nullptr;
    QLabel *labCounters = nullptr;

    // The menus and their entries.
    QMenu *menFile = nullptr;
    QAction *menSaveTrace = nullptr;
    QAction *menExit = nullptr;
    QMenu *menView = nullptr;
    QAction *menTimestamps = nullptr;
    QAction *menExplain = nullptr;
    QMenu *menComm = nullptr;
    QMenu *menPortOpen = nullptr;
    QList<QAction *> menCommNo;
    QAction *menPortClose = nullptr;
    QAction *menSP = nullptr;
    QMenu *menBaudrate = nullptr;
    QList<QAction *> menBaudrateValue;
    QMenu *menBitLenght = nullptr;
    QList<QAction *> menBitlengthValue;
    QMenu *menParity = nullptr;
    QList<QAction *> menParityValue;
    QMenu *menStopbit = nullptr;
    QList<QAction *> menStopbitValue;
    QMenu *menBCClength = nullptr;
    QList<QAction *> menBCClengthValue;
    QMenu *menAbout = nullptr;
    QAction *menAboutSoftware = nullptr;

private:
    void setupControls(QMainWindow *window);
    void setupMenus(QMainWindow *window);
    void setupViewMenu(QMainWindow *window);
};
