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
// Timestamps, Explain and Control Characters by Name (menTimestamps,
// menExplain, menControlNames), all off at start; the
// link counters in the status bar (labCounters, one field each). For the
// bench engineer: File, Record Trace (menRecordTrace); Comm, Send Raw Block
// (menSendRawBlock); View, Find, Find Next and Find Previous (menFind,
// menFindNext, menFindPrevious), Hide Handshake (menHideHandshake) and which
// direction shows (menShowBoth, menShowSent, menShowReceived). The field
// labels carry access keys with their boxes as buddies.

#include "ui/monitorroom.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>
#include <QList>
#include <QString>
#include <QStringList>

class CounterFields;
class ElidedLabel;
class MonitorBox;
class PassingMessage;
class RecordingField;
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
    // How much the layout is scaled for the window's font (controltable.h).
    qreal layoutScale() const { return m_layoutScale; }

    // How the width of the layout's size was shared again so that the
    // monitor holds its start-up text (monitorroom.h).
    const MonitorRoom &monitorRoom() const { return m_monitorRoom; }

    // The monitor's start-up text: 18 lines, each ended by CR LF.
    static QByteArray startupText();

protected:
    // Builds every control and menu into the window, its client area first.
    void setupForm(QMainWindow *window);

    // The client area ("client"), whose size the controls follow; it stands
    // in a scroll area ("scrClient", screenfit.h) for screens smaller than the layout.
    QWidget *m_client = nullptr;
    qreal m_layoutScale = 1.0;
    MonitorRoom m_monitorRoom;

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
    CounterFields *labCounters = nullptr;
    PassingMessage *labPassing = nullptr;     // the status bar's passing messages
    RecordingField *labRecording = nullptr;   // "Recording NAME" while Record Trace writes

    // The menus and their entries.
    QMenu *menFile = nullptr;
    QAction *menSaveTrace = nullptr;
    QAction *menRecordTrace = nullptr;
    QAction *menExit = nullptr;
    QMenu *menView = nullptr;
    QAction *menTimestamps = nullptr;
    QAction *menExplain = nullptr;
    QAction *menControlNames = nullptr;
    QAction *menFind = nullptr;
    QAction *menFindNext = nullptr;
    QAction *menFindPrevious = nullptr;
    QAction *menHideHandshake = nullptr;
    QAction *menShowBoth = nullptr;
    QAction *menShowSent = nullptr;
    QAction *menShowReceived = nullptr;
    QAction *menSendRawBlock = nullptr;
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
    void giveMonitorRoom(const QHash<QString, QWidget *> &controls);
    void setupViewMenu(QMainWindow *window);
};
