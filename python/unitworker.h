#pragma once

// One unit's rig on the unit's own thread, as a runner's unit has it: the
// serial control on the device, the port session (engine, opening and
// closing, records) with a headless window, on a steady clock and Qt's event
// loop. Every member runs on that thread; unitdriver.h carries calls to it.
//
// A command runs as one step of a run does (the quiet gap before it, the
// command transaction, then the road of the data the unit announces), and
// ends with the exchange that the port session completes, so a unit gives
// the same outcomes here as in cardtool run. Between calls the receive handler answers the unit; data it
// announces on its own is handed to the announcement sink.

#include "python/commandreply.h"
#include "runner/headlesswindow.h"
#include "runner/linequiet.h"
#include "runner/messagerecorder.h"
#include "session/portsession.h"

#include "core/commandrequest.h"
#include "core/completedexchange.h"

#include "engine/clock.h"
#include "engine/qteventpass.h"
#include "monitor/tracefile.h"

#include <QObject>

#include <functional>
#include <optional>
#include <memory>

class SerialControl;

class UnitWorker : public QObject {
    Q_OBJECT
public:
    // device: a path, a network line ("rfc2217://HOST:PORT", "tcp://HOST:PORT")
    // or the pty of a simulated unit, opened as the runner opens it.
    UnitWorker(const QString &device, const ResorceSettings &settings);
    ~UnitWorker() override; // closes the port

    // Opens the port; the failure's description (as the window's box words
    // it), or empty.
    QString open();

    // One command with its parameter or tracks, as a step of a sequence.
    CommandReply command(const CommandRequest &request);
    // A block as it is (Send Raw Block), and what the unit answers until it
    // falls quiet. False (nothing sent) while an exchange runs.
    CommandReply raw(const QByteArray &block, bool *sent);
    // Ends the call under way where it stands, with the reason (Ctrl+C, a
    // close from another thread); the port stays as it is.
    void interrupt(const QString &reason);
    // The port closes with the reason; a running exchange ends first.
    void close(const QString &reason);

    // The unit's records from now on go to the file (replaced with overwrite);
    // an empty path ends the trace. False, with the reason, when it cannot be written.
    bool setTrace(const QString &path, bool overwrite, QString *error);
    // The first write that failed in the trace, or empty.
    QString traceError() const;

    // Data that the unit announced on its own, once its frame passed its check.
    void setAnnouncementSink(std::function<void(const CommandReply &)> sink) { m_announced = std::move(sink); }

    // Told once, on this thread, when the device goes away.
    void setLossSink(std::function<void(const QString &)> sink) { m_lossSink = std::move(sink); }

    // Why the port went away ("the unit was lost: ..."), or empty.
    QString lost() const { return m_lost; }
    bool portOpen() const { return m_session.portOpen(); }

private:
    void onRecord(const TraceRecord &record);
    void onLineEvent(const LineEvent &event);
    void onDeviceLost(const PortLoss &loss);
    void onIdleEvent(const LineEvent &event);
    // Until the next command may go out, as in a run (LineQuiet), and an
    // exchange the unit began on its own has ended.
    void waitForQuiet();
    void beginCall();
    // The reply of the call with its exchange (none for a raw block).
    CommandReply endCall(const CompletedExchange *exchange);
    // The reply of a call or an announcement: the boxes and records gathered
    // since it began, and the data frame, taken apart, where its check passed.
    CommandReply takeReply(const ExchangeResult &frameCheck, const QString &messageLine);
    // The message line a verdict leaves, as a run's step records it.
    QString messageLineAfter(const ExchangeResult &verdict, bool lost) const;

    MessageRecorder m_boxes;
    HeadlessWindow m_window;
    std::unique_ptr<SerialControl> m_control;
    SteadyClock m_clock;
    QtEventPass m_pass;
    PortSession m_session;
    LineQuiet m_quiet; // when the next call's command may go out

    std::unique_ptr<TraceFileWriter> m_trace;
    bool m_inCall = false;
    std::optional<CompletedExchange> m_exchange; // the call's, once the session completed it
    qint64 m_lastEventMs = 0;                    // the engine's clock at the call's latest event
    bool m_interrupted = false;
    qint64 m_callStartNs = 0;
    qint64 m_lastBlockMs = -1;
    QList<TraceRecord> m_records;   // of the call under way, or of the unit's announcement
    QString m_lost;
    std::function<void(const CommandReply &)> m_announced;
    std::function<void(const QString &)> m_lossSink;
};
