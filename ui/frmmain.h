#pragma once

// The main window: the command controls, the communication monitor, the
// message line, the port status line and the Comm menus (built by its form,
// frmmainform.h). Its handlers keep the names of the window's description and
// stay short: the port's session (session/portsession.h) holds the settings,
// the engine, the opening and closing of the port, the command frames and the
// records of the trace and the counters. The window gives the session its
// monitor pane and its lines, reads what the operator chose and typed, and
// follows the session: a setting chosen moves its menu's check mark
// (settingmarks.h).
//
// Every block and verdict of the engine goes to the session's trace, which
// neither Clear Monitor nor a full monitor touches. The window opens at the
// layout's size and may grow; the extra room goes to the command list and the
// monitor.

#include "link/windowlines.h"
#include "monitor/monitorlog.h"
#include "session/portsession.h"
#include "ui/frmmainform.h"
#include "ui/monitorbox.h"
#include "ui/statuslines.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class Clock;
class CommandChoice;
class DeviceMenu;
class MonitorMenus;
class RawBlockDialog;
class SettingMarks;
class EventPass;
class MessageBoxes;
class SerialControl;

class frmMain : public QMainWindow, public WindowLines, public frmMainForm {
    Q_OBJECT
public:
    // The window uses MSComm1 for all traffic and never takes it over, and
    // shows its message boxes on boxes (the app's open modal boxes over it).
    // Without a clock and an event pass the engine runs in real time on Qt's
    // event loop; tests may give their own (kept alive by the caller).
    frmMain(SerialControl &MSComm1, MessageBoxes &boxes, Clock *clock = nullptr, EventPass *eventPass = nullptr,
            QWidget *parent = nullptr);
    ~frmMain() override;

    PortSession &session() { return *m_session; }
    Engine &engine() { return m_session->engine(); }
    MonitorBox &monitorBox() { return *txtMonitor; }
    const ResorceSettings &settings() const { return m_session->settings(); }
    MonitorLog &monitorLog() { return m_session->monitorLog(); }
    SerialControl &serialControl() { return m_session->serialControl(); }
    const SessionTrace &trace() const { return m_session->trace(); }
    const LinkCounters &counters() const { return m_session->counters(); }
    void setTraceWriter(TraceFileWriter *writer) { m_session->setTraceWriter(writer); }
    TraceHeader traceHeader() const { return m_session->traceHeader(); }
    bool saveTrace(const QString &path, QString *error) const { return m_session->saveTrace(path, error); }

    // Shows the device behind each Comm entry, adds "Choose Device..." to Port
    // Open and names the open port's device on the status line (devicemenu.h).
    // The caller keeps the menu alive as long as the window.
    void addDeviceMenu(DeviceMenu &devices);

    // What File, Exit does; by default it ends the event loop at once.
    void setExitHandler(std::function<void()> handler) { m_exitHandler = std::move(handler); }

    // The whole window at the layout's size: the client area with the menu
    // bar above and the status bar below. The window opens so and never gets
    // smaller, where the screen has the room (screenfit.h).
    QSize layoutSize() const;

    // Timestamps and Explain; the View menu's check marks follow.
    MonitorViewOptions viewOptions() const { return m_session->monitorLog().viewOptions(); }
    void setViewOptions(const MonitorViewOptions &options);

    // WindowLines: labMessage, labCommStatus, menPortOpen, menPortClose, the beep (statuslines.h)
    void setCommStatus(const QString &text) override { m_statusLines->setCommStatus(text); }
    void setMessageLine(const QString &text) override { m_statusLines->setMessageLine(text); }
    void setPortOpenEnabled(bool enabled) override { m_statusLines->setPortOpenEnabled(enabled); }
    void setPortCloseEnabled(bool enabled) override { m_statusLines->setPortCloseEnabled(enabled); }
    void beep() override { m_statusLines->beep(); }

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
    // File, Record Trace: asks for the file (the dialog asks before an
    // existing one is replaced) and writes each record to it as it happens,
    // until unchecked.
    void menRecordTrace_Click(bool start);
    // Records to path from now on; false, with the reason reported, when the
    // file cannot be written.
    bool recordTrace(const QString &path);
    void stopRecordingTrace();
    bool isRecordingTrace() const { return m_recording != nullptr; }
    // Comm, Send Raw Block: shows the dialog that sends blocks (rawblockdialog.h).
    void menSendRawBlock_Click();
    // Sends the bytes exactly as they are; refused (message line) while an
    // exchange runs or with the port closed (the Setting Error box).
    bool sendRawBlock(const QByteArray &block);

protected:
    // Form_Unload: closing the window closes the port, and never cancels.
    void closeEvent(QCloseEvent *event) override;
    // lisCommands_KeyPress and txtParameter_KeyPress
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each control and menu entry to its handler.
    void connectHandlers();
    void showCounters();
    void Form_Load();

    MessageBoxes &m_boxes;
    std::unique_ptr<CommandChoice> m_choice; // the command list and the two boxes, read for Send
    std::unique_ptr<StatusLines> m_statusLines; // before the session, which writes them to its end
    std::unique_ptr<PortSession> m_session;
    std::function<void()> m_exitHandler;
    std::unique_ptr<TraceFileWriter> m_recording; // File, Record Trace
    QString m_recordingPath;
    MonitorMenus *m_monitorMenus = nullptr; // a child of the window
    SettingMarks *m_settingMarks = nullptr; // the value menus' check marks, a child of the window
    QPointer<RawBlockDialog> m_rawBlockDialog; // made at its first use, a child of the window
};
