#pragma once

// One unit opened from Python: its rig (unitworker.h) on a QThread of its own
// with its own event loop, as each unit of a run has, so that the nested
// waits of one unit never hold up another. Every member is called from the
// caller's threads and blocks until the unit's thread has done the work; the
// calls of one unit run one at a time. A waiting call asks `interrupted`
// every few milliseconds, so Ctrl+C ends the exchange where it stands.
//
// A simulated unit ("sim") or a replay ("replay:TRACE") is started in this
// process on a pty of its own, as cardtool run --simulate and --replay do.

#include "python/commandreply.h"
#include "python/unitoptions.h"

#include "core/commandrequest.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QObject;
class QThread;
class ReplayUnit;
class SimulatedUnit;
class UnitWorker;

class UnitDriver {
public:
    // How a call ended.
    enum class CallEnd {
        Done,        // the reply holds its outcome
        Interrupted, // `interrupted` said so: the exchange ended where it stood
        Closed,      // the unit was closed, before or during the call
    };
    using Interrupted = std::function<bool()>;

    UnitDriver();
    ~UnitDriver(); // closes

    UnitDriver(const UnitDriver &) = delete;
    UnitDriver &operator=(const UnitDriver &) = delete;

    // Starts the unit's thread and opens the port (and the simulated unit or
    // replay behind it). False, with the tool's words, when it does not open.
    bool open(const UnitOptions &options, QString *error);

    CallEnd command(const CommandRequest &request, CommandReply *reply, const Interrupted &interrupted);
    CallEnd raw(const QByteArray &block, CommandReply *reply, const Interrupted &interrupted);
    // Starts or (with an empty path) ends the trace file.
    bool trace(const QString &path, bool overwrite, QString *error);

    // A control line of cardunit-sim for the simulated unit ("insert",
    // "fault enq nak 2"); false with the reason. Only for "sim".
    bool simulate(const QByteArray &line, QString *text);
    bool simulated() const { return m_simulated != nullptr; }

    // The next announcement of the unit, waiting up to timeoutMs; false when
    // none came in that time or the unit is closed.
    bool nextAnnouncement(CommandReply *reply, int timeoutMs);

    // Ends a waiting call and closes the port; safe from any thread, and again.
    void close();
    bool isClosed() const;
    // Why calls are refused: "the port is closed", "the unit was lost: ...", or empty.
    QString refusal() const;
    QString device() const { return m_device; }

private:
    // Runs work on the unit's thread and waits for it; false when the unit
    // closed first. Waiting, interrupted() is asked now and then; when it says
    // so, onInterrupt runs on the unit's thread and the wait goes on to the end.
    bool runOnUnit(const std::function<void(UnitWorker &)> &work, const Interrupted &interrupted = nullptr,
                   bool *wasInterrupted = nullptr);
    void post(const std::function<void(UnitWorker &)> &work);
    void runThread(const UnitOptions &options, const QString &device);
    CallEnd call(const std::function<CommandReply(UnitWorker &)> &work, CommandReply *reply,
                 const Interrupted &interrupted);

    QString m_device;
    std::unique_ptr<SimulatedUnit> m_simulated;
    std::unique_ptr<ReplayUnit> m_replay;
    QThread *m_thread = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;      // the thread has opened the port (or failed to)
    QString m_openError;
    UnitWorker *m_worker = nullptr; // while the thread runs, under m_mutex
    QEventLoop *m_loop = nullptr;
    bool m_closed = false;
    QString m_lost;
    std::deque<CommandReply> m_announcements;

    std::mutex m_callMutex;  // one call at a time
    std::mutex m_closeMutex; // one close at a time; the simulated unit lives under it
};
