#pragma once

// The main window: the command controls, the communication monitor, the
// message line, the port status line and the Comm menus. It owns the monitor
// log and the engine for its whole life and serves them (and the port
// procedures) as their window.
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
// link counters in the status bar (labCounters). Every block and verdict of
// the engine goes to the session's trace, which neither Clear Monitor nor a
// full monitor touches. The window opens at the layout's size and may grow;
// the extra room goes to the command list and the monitor.

#include "monitor/linkcounters.h"
#include "ui/monitorbox.h"
#include "monitor/monitorlog.h"
#include "core/protocolsettings.h"
#include "monitor/sessiontrace.h"
#include "monitor/traceheader.h"
#include "link/windowlines.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class Clock;
class ElidedLabel;
class DeviceMenu;
class Engine;
class EventPass;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class SerialControl;
class TraceFileWriter;

class frmMain : public QMainWindow, public WindowLines {
    Q_OBJECT
public:
    // The window uses MSComm1 for all traffic and never takes it over. Without
    // a clock and an event pass the engine runs in real time on Qt's event
    // loop; tests may give their own (kept alive by the caller).
    explicit frmMain(SerialControl &MSComm1, Clock *clock = nullptr, EventPass *eventPass = nullptr,
                     QWidget *parent = nullptr);
    ~frmMain() override;

    // The client area below the menu bar, in device-independent pixels
    // (9525 x 6390 twips at 15 twips a pixel).
    static constexpr int ClientWidth = 635;
    static constexpr int ClientHeight = 426;

    // The monitor's start-up text: 18 lines, each ended by CR LF.
    static QByteArray startupText();

    Engine &engine() { return *m_engine; }
    MonitorBox &monitorBox() { return *txtMonitor; }
    // The settings that the Comm menus change, as they stand.
    const ResorceSettings &settings() const { return modResorce; }
    MonitorLog &monitorLog() { return *m_monitorLog; }
    SerialControl &serialControl() { return MSComm1; }

    // Shows the device behind each Comm entry, adds "Choose Device..." to Port
    // Open and names the open port's device on the status line (devicemenu.h).
    // The caller keeps the menu alive as long as the window.
    void addDeviceMenu(DeviceMenu &devices);

    // What File, Exit does; by default it ends the event loop at once.
    void setExitHandler(std::function<void()> handler) { m_exitHandler = std::move(handler); }

    // The whole window at the layout's size: the client area with the menu
    // bar above and the status bar below. The window opens so and never gets smaller.
    QSize layoutSize() const;

    // Timestamps and Explain; the View menu's check marks follow.
    MonitorViewOptions viewOptions() const { return m_monitorLog->viewOptions(); }
    void setViewOptions(const MonitorViewOptions &options);

    // Every block and verdict of the session, as it happened.
    const SessionTrace &trace() const { return m_trace; }
    // Since the port last opened.
    const LinkCounters &counters() const { return m_counters; }
    // A file that gets each record as it happens (--trace); the caller keeps it.
    void setTraceWriter(TraceFileWriter *writer)
    {
        m_traceWriter = writer;
        m_traceHeaderWritten = false;
    }
    // The header of the trace that this window writes: its line settings and BCC mode now.
    TraceHeader traceHeader() const;
    // Writes the trace: JSON Lines for a name ending in .jsonl or .json, else
    // the monitor's lines with their times. False, with *error, when the file
    // cannot be written.
    bool saveTrace(const QString &path, QString *error) const;

    // WindowLines: labMessage, labCommStatus, menPortOpen, menPortClose, the beep
    void setCommStatus(const QString &text) override;
    void setMessageLine(const QString &text) override;
    void setPortOpenEnabled(bool enabled) override;
    void setPortCloseEnabled(bool enabled) override;
    void beep() override;

signals:
    // The operator changed Timestamps or Explain.
    void viewOptionsChanged(const MonitorViewOptions &options);

public slots:
    void menExit_Click();
    void menPortClose_Click();
    void menAboutSoftware_Click();
    void menCommNo_Click(int Index);
    void menBaudrateValue_Click(int Index);
    void menBitlengthValue_Click(int Index);
    void menParityValue_Click(int Index);
    void menStopbitValue_Click(int Index);
    void menBCClengthValue_Click(int Index);
    void optHEX_Click();
    void optASCII_Click();
    void cmdClearMonitor_Click();
    void lisCommands_Click();
    void lisCommands_DblClick();
    void cmdSendCommand_Click();
    // File, Save Trace: asks for the file and its type.
    void menSaveTrace_Click();

protected:
    // Form_Unload: closing the window closes the port, and never cancels.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // lisCommands_KeyPress and txtParameter_KeyPress
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // The device went away and the control closed it.
    void MSComm1_DeviceLost(const QString &description);
    // Each block and verdict: to the trace, its file and the counters.
    void takeLineEvent(const LineEvent &event);

private:
    // The port opens through CommOpen; the engine then starts with clear guards.
    void openPort();
    // A running exchange ends first, so that nothing more goes out; then CommClose.
    void closePort(const QString &reason);
    // The controls from their table, then what the table does not say.
    void buildControls();
    void buildMenus();
    QList<QAction *> buildValueMenu(QMenu *menu, const char *arrayName, const QStringList &captions,
                                    void (frmMain::*handler)(int));
    QMenu *buildSubmenu(QMenu *parentMenu, const char *name, const QString &caption);
    void buildViewMenu();
    // The controls placed for the room beyond the layout's size.
    void growControls(const QSize &extra);
    void showCounters();
    void Form_Load();
    void centreOnScreen();
    void SetMenuCheck(const QList<QAction *> &menuArray, qint16 upper, qint16 chosen);
    int selectedIndex() const;
    QString writeDataText() const;

    SerialControl &MSComm1;
    ResorceSettings modResorce; // the window's settings, changed by the Comm menus
    std::unique_ptr<MonitorLog> m_monitorLog;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<EventPass> m_ownEventPass;
    std::unique_ptr<Engine> m_engine;
    std::function<void()> m_exitHandler;
    bool m_centredWithFrame = false;
    SessionTrace m_trace;
    LinkCounters m_counters;
    TraceFileWriter *m_traceWriter = nullptr;
    bool m_traceHeaderWritten = false;
    bool m_traceFileFailed = false; // reported once
    QWidget *m_client = nullptr;
    QPointer<DeviceMenu> m_deviceMenu; // cleared when the menu goes before the window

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
};
