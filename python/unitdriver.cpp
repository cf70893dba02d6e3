/*
 * Gives other threads blocking access to a unit whose port and event loop live on a thread of
 * their own. open() first brings up a simulated or replayed unit where one is asked for, then
 * starts that thread and waits for its verdict on the port. After that a call posts a closure to
 * the worker and sleeps on m_changed until the closure has run or the thread has ended. The state
 * both sides share sits under m_mutex, which is not held while a closure works, so that the
 * worker's sinks can take it.
 */
#include "python/unitdriver.h"

#include "python/unitworker.h"

#include "core/messagetexts.h"
#include "runner/replayunits.h"
#include "sim/faultscript.h"
#include "sim/simulatedunit.h"
#include "sim/unitcontrol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>

namespace {

// How often a waiting call asks whether it is to end (Ctrl+C).
constexpr std::chrono::milliseconds InterruptPoll(20);
// Announcements that nobody takes are kept up to this many, the oldest dropped.
constexpr size_t AnnouncementsMax = 1000;

const QLatin1String SimDevice("sim");

} // namespace

UnitDriver::UnitDriver() = default;

UnitDriver::~UnitDriver()
{
    // The unit's thread uses this object's mutex and fields, so it has to be joined before they
    // are destroyed.
    close();
}

bool UnitDriver::open(const UnitOptions &options, QString *error)
{
    // Qt's event loops need an application object; a Python process has none.
    // It lives as long as the process: units may be opened again and again.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they must last as long as it
        // does; locals of this call would not.
        static int argc = 1;
        static char name[] = "cardtool";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }

    // m_device keeps the name the caller gave, while the local device becomes the pty path for a
    // simulation or replay. simulate() still needs the name "sim" after the unit has closed.
    m_device = options.device;
    QString device = options.device;
    if (options.device == SimDevice) {
        UnitConfig config;
        config.lineSettings = MakeSettings(options.line);
        config.bccMode = options.bccMode;
        m_simulated = std::make_unique<SimulatedUnit>(config);
        QList<Fault> faults;
        QString reason;
        if (!FaultScript::parseList(options.faults, &faults, &reason)) {
            *error = reason;
            return false;
        }
        // Faults are armed before start(), so the unit has them from its first exchange.
        for (const Fault &fault : faults) {
            if (!m_simulated->armFault(fault, &reason)) {
                *error = QStringLiteral("the simulated unit took no fault: ") + reason;
                return false;
            }
        }
        if (!m_simulated->start(&reason)) {
            *error = QStringLiteral("cannot start the simulated unit: ") + reason;
            return false;
        }
        device = m_simulated->devicePath();
    } else if (!options.faults.isEmpty()) {
        *error = QStringLiteral("faults are armed on a simulated unit (\"sim\"), not on %1").arg(options.device);
        return false;
    } else if (const QString trace = ReplayUnits::traceOf(options.device, QString()); !trace.isEmpty()) {
        ReplaySetup setup;
        setup.options.match = ReplayOptions::Match::Exact;
        if (!ReplaySetup::fromTrace(trace, MakeSettings(options.line), &setup, error))
            return false;
        m_replay = std::make_unique<ReplayUnit>(TraceFileSource::opener(trace), setup.line, setup.options);
        QString reason;
        if (!m_replay->start(&reason)) {
            *error = QStringLiteral("cannot start the replay of %1: %2").arg(trace, reason);
            return false;
        }
        device = m_replay->devicePath();
    }

    // Both strings of settings are captured by value: the thread goes on using them after open()
    // has returned.
    m_thread = QThread::create([this, options, device] { runThread(options, device); });
    m_thread->setObjectName(options.device);
    m_thread->start();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a thread that reports before this wait begins: m_started is then
    // already true and the missed notification does not matter.
    m_changed.wait(lock, [this] { return m_started; });
    if (m_openError.isEmpty())
        return true;
    *error = m_openError;
    // close() locks m_mutex itself, and a std::mutex must not be locked twice by one thread.
    lock.unlock();
    close();
    return false;
}

void UnitDriver::runThread(const UnitOptions &options, const QString &device)
{
    ResorceSettings settings;
    settings.CommSetting = options.line;
    // The worker maps its device to Comm 1, so the settings must name port 1 whatever options.line
    // holds.
    settings.CommSetting.Port = 1;
    settings.BCCMode = options.bccMode;
    // Created here, the worker belongs to this thread, which is why closures queued to it run here
    // and not on the caller's thread.
    UnitWorker worker(device, settings);
    worker.setAnnouncementSink([this](const CommandReply &reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_announcements.size() >= AnnouncementsMax)
            m_announcements.pop_front();
        // With 1000 announcements waiting, the next one first drops the front, so the queue stays
        // at 1000.
        m_announcements.push_back(reply);
        m_changed.notify_all();
    });
    worker.setLossSink([this](const QString &lost) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lost = lost;
        m_changed.notify_all();
    });
    // Opened without m_mutex, since a sink called meanwhile would lock it.
    const QString error = worker.open();
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        m_openError = error;
        // After a failed open both pointers stay null and the loop is not entered; the thread
        // falls through to the end and marks the unit closed.
        if (error.isEmpty()) {
            m_worker = &worker;
            m_loop = &loop;
        }
        m_changed.notify_all();
    }
    if (error.isEmpty())
        loop.exec();
    // Declared last, this lock is released before loop and worker are destroyed. By then the
    // pointers are null, so no caller can post to a dying worker.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_worker = nullptr;
    m_loop = nullptr;
    m_closed = true;
    m_changed.notify_all();
}

// Returns at once; without a worker it does nothing. The closure runs when the unit's thread next
// handles events, which may be inside the wait of a running command: that is how an interrupt or a
// close reaches a call under way.
void UnitDriver::post(const std::function<void(UnitWorker &)> &work)
{
    // Under m_mutex: the worker lives until the thread has cleared m_worker.
    if (UnitWorker *worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker, work] { work(*worker); }, Qt::QueuedConnection);
}

bool UnitDriver::runOnUnit(const std::function<void(UnitWorker &)> &work, const Interrupted &interrupted,
                           bool *wasInterrupted)
{
    // Shared with the queued closure, which may still exist when this function returns early.
    auto done = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed || !m_worker)
        return false;
    post([this, work, done](UnitWorker &worker) {
        work(worker);
        // Locked only after the work: a loss or an announcement during it makes a sink lock
        // m_mutex too.
        std::lock_guard<std::mutex> doneLock(m_mutex);
        *done = true;
        m_changed.notify_all();
    });
    bool stopAsked = false;
    while (!*done) {
        if (!m_worker)
            return false; // the thread ended before the work ran
        m_changed.wait_for(lock, InterruptPoll);
        if (*done || !interrupted || stopAsked)
            continue;
        // interrupted() is the caller's code and may take its time; holding m_mutex meanwhile
        // would keep the unit's thread from reporting that it is done.
        lock.unlock();
        const bool stop = interrupted();
        lock.lock();
        if (stop) {
            // The stop is posted once, and the wait goes on until the work returns, because the
            // work writes to variables on the caller's stack.
            stopAsked = true;
            post([](UnitWorker &worker) { worker.interrupt(QStringLiteral("Interrupted")); });
        }
    }
    if (wasInterrupted)
        *wasInterrupted = stopAsked;
    return true;
}

UnitDriver::CallEnd UnitDriver::call(const std::function<CommandReply(UnitWorker &)> &work, CommandReply *reply,
                                     const Interrupted &interrupted)
{
    std::lock_guard<std::mutex> one(m_callMutex);
    // A lost unit is refused here as well, although its thread may still be running.
    if (!refusal().isEmpty())
        return CallEnd::Closed;
    bool wasInterrupted = false;
    const bool ran = runOnUnit([&](UnitWorker &worker) { *reply = work(worker); }, interrupted, &wasInterrupted);
    // Nothing reads the simulated unit's transcript: a long session must not keep every block in it.
    if (m_simulated)
        m_simulated->clearTranscript();
    if (!ran)
        return CallEnd::Closed;
    if (wasInterrupted)
        return CallEnd::Interrupted;
    // Only a close counts here. A loss during the call sets m_lost but not m_closed, so that call
    // ends as Done with the loss in its reply, and the next one is refused.
    if (isClosed())
        return CallEnd::Closed;
    return CallEnd::Done;
}

UnitDriver::CallEnd UnitDriver::command(const CommandRequest &request, CommandReply *reply,
                                        const Interrupted &interrupted)
{
    return call([&](UnitWorker &worker) { return worker.command(request); }, reply, interrupted);
}

UnitDriver::CallEnd UnitDriver::raw(const QByteArray &block, CommandReply *reply, const Interrupted &interrupted)
{
    return call(
        [&](UnitWorker &worker) {
            // Not passed on: a block that was not sent shows in the reply's outcome.
            bool sent = false;
            return worker.raw(block, &sent);
        },
        reply, interrupted);
}

bool UnitDriver::trace(const QString &path, bool overwrite, QString *error)
{
    bool ok = false;
    if (!runOnUnit([&](UnitWorker &worker) { ok = worker.setTrace(path, overwrite, error); })) {
        if (path.isEmpty())
            return true; // closing ended it
        *error = MessageTexts::portClosedNotice();
        return false;
    }
    return ok;
}

bool UnitDriver::simulate(const QByteArray &line, QString *text)
{
    // The control line runs on the caller's thread, so this mutex keeps close() from destroying
    // the simulated unit under it.
    std::lock_guard<std::mutex> closing(m_closeMutex);
    if (!m_simulated && !m_device.isEmpty() && m_device == SimDevice) {
        *text = MessageTexts::portClosedNotice();
        return false;
    }
    if (!m_simulated) {
        *text = QStringLiteral("%1 is no simulated unit: only a unit opened as \"sim\" takes control lines")
                    .arg(m_device);
        return false;
    }
    UnitControl control(*m_simulated);
    const UnitControl::Reply reply = control.execute(line);
    *text = reply.text;
    return reply.ok;
}

bool UnitDriver::nextAnnouncement(CommandReply *reply, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A close ends the wait early, but announcements already queued are still handed out, one a
    // call, before false is returned.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return !m_announcements.empty() || m_closed; });
    if (m_announcements.empty())
        return false;
    *reply = std::move(m_announcements.front());
    m_announcements.pop_front();
    return true;
}

void UnitDriver::close()
{
    std::lock_guard<std::mutex> closing(m_closeMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_worker && m_loop) {
            QEventLoop *loop = m_loop;
            // Inside whatever wait the unit is in: the exchange ends, the
            // port closes, and the thread's loop ends once the call returns.
            post([loop](UnitWorker &worker) {
                worker.close(QStringLiteral("Port closed"));
                loop->quit();
            });
        }
        // Set under the same lock as the post, so no new work can be queued behind the closing
        // closure.
        m_closed = true;
        m_changed.notify_all();
    }
    if (m_thread) {
        // Joined with m_mutex released, because runThread() needs it to finish.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // The simulation or replay goes last: the worker's port is open on its pty until the thread
    // has ended.
    m_simulated.reset();
    m_replay.reset();
}

bool UnitDriver::isClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

QString UnitDriver::refusal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The loss comes first, so a unit that was lost and then closed still tells why it went away.
    if (!m_lost.isEmpty())
        return m_lost;
    if (m_closed)
        return MessageTexts::portClosedNotice();
    return QString();
}
