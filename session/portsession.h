#pragma once

// One port's session: the settings that the Comm menus change, the engine over
// the serial control, the opening and closing of the port, the frames of the
// command list's entries, and the one place where each block and verdict of
// the engine becomes its record for the trace, the trace file and the
// counters. The window, the start-up and the unattended runner all work
// through it; whoever holds it gives it the monitor pane, the window lines
// (message line, port status, port menus, beep) that it writes and the
// message boxes that it shows.
//
// It lives on the thread of its serial control, like the engine.

#include "core/commandrequest.h"
#include "core/completedexchange.h"
#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "engine/engine.h"
#include "monitor/linkcounters.h"
#include "monitor/monitorlog.h"
#include "monitor/sessiontrace.h"
#include "monitor/traceheader.h"
#include "monitor/tracerecord.h"
#include "session/exchangepresenter.h"
#include "session/exchangetracker.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class EventPass;
class MessageBoxes;
class MonitorPane;
class SerialControl;
class TraceFileWriter;
class WindowLines;

class PortSession : public QObject {
    Q_OBJECT
public:
    // The settings that a value menu chooses.
    enum class Setting { Port, Baudrate, Bitlength, Parity, Stopbit, BccMode };
    Q_ENUM(Setting)

    // The session uses MSComm1 for all traffic and never takes it over.
    // Without a clock and an event pass the engine runs in real time on Qt's
    // event loop; the caller keeps the ones it gives alive, like the rest.
    PortSession(SerialControl &MSComm1, MonitorPane &pane, WindowLines &lines, MessageBoxes &boxes,
                Clock *clock = nullptr, EventPass *eventPass = nullptr,
                const ResorceSettings &settings = ResorceSettings(), QObject *parent = nullptr);
    ~PortSession() override;

    // The settings as they stand.
    const ResorceSettings &settings() const { return modResorce; }
    // Back to the defaults, without reopening the port (the start-up's).
    void loadDefaults();
    // Each stores its value and says so (settingChosen); an open port is then
    // closed and opened again, so that the value takes effect at once. Choosing
    // the value in force runs the same steps.
    void setBaudrate(qint16 baudrate);
    void setBitlength(quint8 bitlength);
    void setParity(quint8 parity);
    void setStopbit(quint8 stopbit);
    void setBccMode(quint8 mode);
    // Stores the port number as the others do, and then opens the port.
    void choosePort(qint16 port);

    bool portOpen() const;
    // CommOpen with the settings; when the port opened, the engine starts
    // with clear guards and the counters from zero. A failure is shown (line
    // and boxes); its description is returned, else empty.
    QString openPort();
    // A running exchange ends first with the reason, so that nothing more goes
    // out, and a block being gathered is shown; then CommClose, whose failure
    // is shown.
    void closePort(const QString &reason);

    // The frame of a command as the session's framing settings build it.
    QByteArray commandFrame(const CommandRequest &request) const;
    // The command framed and its exchange run; its outcome comes as the
    // verdict, and the whole exchange as exchangeCompleted once the road of
    // any data it announced has ended.
    void sendCommand(const CommandRequest &request);
    // The road of announced data had no block within waitedMs: the exchange
    // under way is complete, without its data or EOT. The engine times no
    // such road itself; whoever waits for it says when its wait ran out.
    void endExchangeRoad(int waitedMs);
    // Where the latest command's exchange stands.
    ExchangeTracker::Stage exchangeStage() const { return m_exchange.stage(); }

    // Every record of the session, kept in memory (and a temporary file past
    // its budget) while the trace is kept; the window keeps it, a runner does not.
    void setTraceKept(bool kept) { m_traceKept = kept; }
    const SessionTrace &trace() const { return m_trace; }
    // A file that gets each record as it happens (--trace); the caller keeps it.
    // Its header goes first, with the first record, unless the caller wrote
    // it already. A write that fails is reported once; the session goes on.
    void setTraceWriter(TraceFileWriter *writer, bool headerWritten = false)
    {
        m_traceWriter = writer;
        m_traceHeaderWritten = writer && headerWritten;
    }
    // The header of the trace that this session writes: its line settings and BCC mode now.
    TraceHeader traceHeader() const;
    // Writes the kept trace: JSON Lines for a name ending in .jsonl or .json,
    // else the monitor's lines with their times. False, with *error, when the
    // file cannot be written.
    bool saveTrace(const QString &path, QString *error) const;

    // Since the port last opened.
    const LinkCounters &counters() const { return m_counters; }

    Engine &engine() { return m_engine; }
    const Engine &engine() const { return m_engine; }
    MonitorLog &monitorLog() { return m_monitor; }
    SerialControl &serialControl() { return MSComm1; }
    Clock &clock() { return m_clock; }
    EventPass &eventPass() { return m_eventPass; }

signals:
    // A setting was stored; the port has not reopened with it yet.
    void settingChosen(PortSession::Setting setting);
    // After each block and verdict, and when the port opened.
    void countersChanged();
    // Each block and verdict as its one record, once the monitor has shown
    // it and the session has kept it.
    void recordMade(const TraceRecord &record);
    // Each block and verdict, after its record (a direct signal: it may come
    // from inside a wait).
    void lineEvent(const LineEvent &event);
    // The device went away; the port shows closed and the loss has been
    // shown (message line and box). The loss's verdict follows as its record.
    void portLost(const PortLoss &loss);
    // A command's exchange as a whole: the command and, where the unit
    // announced data, its frame and EOT; or how it failed (a direct signal:
    // it may come from inside a wait).
    void exchangeCompleted(const CompletedExchange &exchange);

private:
    // The one place where an event of the engine becomes its record.
    void takeLineEvent(const LineEvent &event);
    void MSComm1_DeviceLost(const PortLoss &loss);
    void chosen(Setting setting);

    SerialControl &MSComm1;
    WindowLines &m_lines;
    MessageBoxes &m_boxes;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<EventPass> m_ownEventPass;
    Clock &m_clock;
    EventPass &m_eventPass;
    ResorceSettings modResorce;
    MonitorLog m_monitor;
    Engine m_engine;
    ExchangePresenter m_presenter; // the lines and boxes, first to take each event
    bool m_traceKept = false;
    SessionTrace m_trace;
    TraceFileWriter *m_traceWriter = nullptr;
    bool m_traceHeaderWritten = false;
    bool m_traceFileFailed = false; // reported once
    LinkCounters m_counters;
    ExchangeTracker m_exchange;
};
