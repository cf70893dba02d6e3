#include "simulatedunit.h"

#include "devicechannel.h"
#include "faultscript.h"
#include "ptyhost.h"
#include "unitframe.h"
#include "unitlinesettings.h"
#include "unitmodel.h"
#include "unitprotocol.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

timespec toTimespec(qint64 ns)
{
    timespec t = {};
    t.tv_sec = time_t(ns / 1000000000LL);
    t.tv_nsec = long(ns % 1000000000LL);
    return t;
}

// The transcript keeps this many entries; older ones go first.
constexpr std::size_t transcriptLimit = 100000;
// Card events that wait for the unit's thread.
constexpr std::size_t eventLimit = 16;
// Quiet on the line before the unit announces anything: more than the host
// needs to end a block (80 ms), so that an announcement never joins the
// host's view of the block before it.
constexpr qint64 quietBeforeAnnouncementNs = 200000000LL;
// The longest block that the unit gathers before it judges it.
constexpr qsizetype receivedLimit = 1 << 20;

// EEPROM Open's password never shows: its parameter and the BCC (which would
// give away a little of it) become stars.
QByteArray maskedForTranscript(const QByteArray &block)
{
    if (!block.startsWith(QByteArray("\x02" "EO")))
        return block;
    QByteArray masked = QByteArray("\x02" "EO") + "****";
    const qsizetype etx = block.lastIndexOf(UnitFrame::ETX);
    if (etx >= 3) {
        masked += UnitFrame::ETX;
        masked += QByteArray(block.size() - etx - 1, '*');
    }
    return masked;
}

} // namespace

class SimulatedUnitPrivate : public UnitProtocol::Peer {
public:
    explicit SimulatedUnitPrivate(const UnitConfig &config)
        : config(config), model(config.tracks, config.password, config.cardInside), protocol(this)
    {
        lineValid = UnitLineSettings::parse(config.lineSettings, &line, &lineError);
    }

    // Shared with the callers' threads, behind the mutex.
    mutable std::mutex mutex;
    UnitConfig config;
    UnitLineSettings line;
    bool lineValid = false;
    QString lineError;
    UnitModel model;
    QList<Fault> faults;
    std::deque<TranscriptEntry> transcript;
    std::function<void(const TranscriptEntry &)> listener;
    std::deque<QByteArray> events; // "DH" data for the unit's thread to announce
    std::deque<std::function<void()>> controls;
    bool acceptingControls = false; // the unit's thread runs and will run them
    std::thread::id unitThread;
    QString path;
    bool lineUp = false;
    std::atomic<qint64> startNs{0};

    // The unit's thread; its members below are touched by that thread only
    // while it runs.
    std::mutex lifecycle; // start and stop
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    std::unique_ptr<UnitChannel> channel;
    UnitProtocol protocol;
    QByteArray received;
    qint64 receivedFirstNs = 0;
    qint64 receivedLastNs = 0;
    qint64 lastTrafficNs = 0; // the last character on the line, either way
    bool hostWasPresent = false;

    bool begin(std::unique_ptr<UnitChannel> newChannel);
    void end();
    void wake();
    // Runs the action on the unit's thread and waits for it; directly when the
    // thread does not run or when it is the caller.
    void runOnUnitThread(const std::function<void()> &action);

    // UnitProtocol::Peer
    std::optional<Fault> takeFault(FaultPlace place) override;
    UnitAnswer execute(const QByteArray &command) override;

    qint64 sinceStartMs(qint64 ns) const { return (ns - startNs) / 1000000; }
    UnitProtocol::Options options() const;
    void record(TranscriptEntry::Direction direction, qint64 atNs, const QByteArray &block,
                const QString &note = QString());

    // The unit's thread.
    void run();
    void runControls();
    void feedEvents(qint64 nowNs);
    qint64 blockGapNs() const;
    bool hostLineMatches(QString *note);
    bool canAnnounce();
    void readAvailable();
    void handleBlock(const QByteArray &block);
    void deliver(const QList<UnitSend> &sends, qint64 notBeforeNs);
    bool sendPaced(const UnitSend &send);
    bool writeByte(char byte);
    bool sleepUntil(qint64 deadlineNs);
    void drainWake();
    void closeLine(const QString &note);
    bool reopenLine(QString *error);
};

// ---- shared ---------------------------------------------------------------

bool SimulatedUnitPrivate::begin(std::unique_ptr<UnitChannel> newChannel)
{
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return false;
    channel = std::move(newChannel);
    startNs = monotonicNs();
    stopping = false;
    hostWasPresent = false;
    std::lock_guard<std::mutex> lock(mutex);
    path = channel->devicePath();
    lineUp = true;
    acceptingControls = true;
    thread = std::thread([this] { run(); });
    unitThread = thread.get_id();
    return true;
}

void SimulatedUnitPrivate::end()
{
    if (thread.joinable()) {
        stopping = true;
        wake();
        thread.join();
    }
    channel.reset();
    if (wakeFd >= 0)
        ::close(wakeFd);
    wakeFd = -1;
    protocol.reset();
    received.clear();
    std::deque<std::function<void()>> late;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lineUp = false;
        path.clear();
        acceptingControls = false;
        unitThread = std::thread::id();
        late.swap(controls);
    }
    // Actions that came too late for the thread: run them now, so that no
    // caller waits for ever.
    for (const std::function<void()> &action : late)
        action();
}

void SimulatedUnitPrivate::wake()
{
    if (wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

void SimulatedUnitPrivate::runOnUnitThread(const std::function<void()> &action)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (acceptingControls && std::this_thread::get_id() != unitThread) {
            controls.push_back([action, done] {
                action();
                done->set_value();
            });
            queued = true;
        }
    }
    if (!queued) {
        action();
        return;
    }
    wake();
    finished.wait();
}

std::optional<Fault> SimulatedUnitPrivate::takeFault(FaultPlace place)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < faults.size(); ++i) {
        if (faults[i].place != place)
            continue;
        const Fault fault = faults[i];
        if (--faults[i].count <= 0)
            faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

UnitAnswer SimulatedUnitPrivate::execute(const QByteArray &command)
{
    std::lock_guard<std::mutex> lock(mutex);
    return model.execute(command, sinceStartMs(monotonicNs()));
}

UnitProtocol::Options SimulatedUnitPrivate::options() const
{
    std::lock_guard<std::mutex> lock(mutex);
    UnitProtocol::Options options;
    options.bccMode = config.bccMode;
    options.crAnswers = config.crAnswers;
    return options;
}

void SimulatedUnitPrivate::record(TranscriptEntry::Direction direction, qint64 atNs, const QByteArray &block,
                                  const QString &note)
{
    TranscriptEntry entry;
    entry.timeUs = (atNs - startNs) / 1000;
    entry.direction = direction;
    entry.block = block;
    entry.note = note;
    std::function<void(const TranscriptEntry &)> notify;
    {
        std::lock_guard<std::mutex> lock(mutex);
        transcript.push_back(entry);
        if (transcript.size() > transcriptLimit)
            transcript.pop_front();
        notify = listener;
    }
    if (notify)
        notify(entry);
}

// ---- the unit's thread ----------------------------------------------------

void SimulatedUnitPrivate::run()
{
    while (!stopping) {
        runControls();
        const qint64 now = monotonicNs();
        const bool present = channel && channel->fd() >= 0 && channel->peerPresent();
        if (present != hostWasPresent) {
            // Whatever the unit wrote for a host that left, or before one came,
            // must not greet the next host.
            if (channel && channel->fd() >= 0)
                channel->discardOutput();
            if (!present) {
                protocol.reset();
                received.clear();
            }
            hostWasPresent = present;
        }
        feedEvents(now);

        // A block ends with quiet on the line, or when it grows past all
        // reason (a host that never pauses must not fill the memory).
        if (!received.isEmpty() && (now - receivedLastNs >= blockGapNs() || received.size() >= receivedLimit)) {
            const QByteArray block = received;
            received.clear();
            handleBlock(block);
            continue;
        }
        if (present && received.isEmpty())
            deliver(protocol.timePassed(sinceStartMs(now), canAnnounce()), now);

        // Sleep until a byte comes, a control action wakes the unit, or the
        // next moment something is due.
        qint64 dueNs = now + 1000000000LL;
        auto due = [&dueNs](qint64 at) { dueNs = std::min(dueNs, at); };
        if (!received.isEmpty())
            due(receivedLastNs + blockGapNs());
        if (protocol.deadlineMs() >= 0)
            due(startNs + protocol.deadlineMs() * 1000000LL);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (model.holdDeadlineMs() >= 0)
                due(startNs + model.holdDeadlineMs() * 1000000LL);
        }
        // No host, or announcements waiting for a host that listens: look again soon.
        if (!present || (protocol.isIdle() && protocol.pendingAnnouncements() > 0))
            due(now + 20000000LL);

        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {present ? channel->fd() : -1, POLLIN, 0}};
        const timespec timeout = toTimespec(std::max<qint64>(0, dueNs - monotonicNs()));
        if (::ppoll(fds, 2, &timeout, nullptr) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            drainWake();
        if (present && (fds[1].revents & POLLIN))
            readAvailable();
    }
}

void SimulatedUnitPrivate::runControls()
{
    std::deque<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.swap(controls);
    }
    for (const std::function<void()> &action : pending)
        action();
}

void SimulatedUnitPrivate::feedEvents(qint64 nowNs)
{
    std::deque<QByteArray> fresh;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (model.tick(sinceStartMs(nowNs)))
            events.push_back(model.holdingEventData());
        fresh.swap(events);
    }
    for (const QByteArray &data : fresh)
        protocol.queueAnnouncement(data);
}

qint64 SimulatedUnitPrivate::blockGapNs() const
{
    // A received block ends after four character times of quiet, at least 3 ms.
    return std::max<qint64>(4 * line.characterTimeNs(), 3000000LL);
}

bool SimulatedUnitPrivate::hostLineMatches(QString *note)
{
    int baudRate = 0;
    int stopBits = 0;
    if (!channel || !channel->hostSettings(&baudRate, &stopBits))
        return true;
    if (baudRate == line.baudRate && stopBits == line.stopBits)
        return true;
    if (note)
        *note = QStringLiteral("not answered: the host's line is %1 baud, %2 stop bit(s)")
                    .arg(baudRate)
                    .arg(stopBits);
    return false;
}

bool SimulatedUnitPrivate::canAnnounce()
{
    return monotonicNs() - lastTrafficNs >= quietBeforeAnnouncementNs && hostLineMatches(nullptr);
}

void SimulatedUnitPrivate::readAvailable()
{
    char buffer[4096];
    // Never more than the limit: the rest waits in the pty for the next block.
    while (received.size() < receivedLimit) {
        const std::size_t room = std::size_t(std::min<qsizetype>(sizeof buffer, receivedLimit - received.size()));
        const ssize_t n = ::read(channel->fd(), buffer, room);
        if (n > 0) {
            const qint64 now = monotonicNs();
            if (received.isEmpty())
                receivedFirstNs = now;
            receivedLastNs = now;
            lastTrafficNs = now;
            received.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // A pty master reads EIO when the host closed its side, which shows
        // as no host at the next turn. A line that fails with its far end
        // still there is broken.
        if (channel->peerPresent())
            closeLine(QStringLiteral("line closed: the device failed"));
        return;
    }
}

void SimulatedUnitPrivate::handleBlock(const QByteArray &block)
{
    QString note;
    const bool matches = hostLineMatches(&note);
    record(TranscriptEntry::HostToUnit, receivedFirstNs, maskedForTranscript(block), note);
    if (!matches)
        return; // a unit on a mismatched line hears only noise

    int reactionDelayMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        reactionDelayMs = config.reactionDelayMs;
    }
    deliver(protocol.blockReceived(block, options()), receivedLastNs + qint64(reactionDelayMs) * 1000000LL);
}

void SimulatedUnitPrivate::deliver(const QList<UnitSend> &sends, qint64 notBeforeNs)
{
    for (const UnitSend &send : sends) {
        if (send.hangUp) {
            closeLine(QStringLiteral("line closed (hang-up fault)"));
            return;
        }
        if (!sleepUntil(notBeforeNs) || !sendPaced(send))
            break;
    }
    protocol.sendsDone(sinceStartMs(monotonicNs()));
}

bool SimulatedUnitPrivate::sendPaced(const UnitSend &send)
{
    QList<QByteArray> pieces;
    if (send.splitGapMs >= 0 && send.block.size() >= 2)
        pieces << send.block.left(send.block.size() / 2) << send.block.mid(send.block.size() / 2);
    else
        pieces << send.block;

    // Each character is on the line one character time after the one before
    // it, as a UART would send it; absolute deadlines keep the pace from drifting.
    const qint64 characterNs = line.characterTimeNs();
    qint64 at = monotonicNs();
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            at += qint64(send.splitGapMs) * 1000000LL;
        record(TranscriptEntry::UnitToHost, at, pieces[i]);
        for (char byte : pieces[i]) {
            at += characterNs;
            if (!sleepUntil(at))
                return false;
            if (!channel || channel->fd() < 0 || !channel->peerPresent() || !writeByte(byte))
                return false;
            lastTrafficNs = monotonicNs();
        }
    }
    return true;
}

bool SimulatedUnitPrivate::writeByte(char byte)
{
    for (int tries = 0; tries < 10; ++tries) {
        const ssize_t n = ::write(channel->fd(), &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The host reads nothing and the pty is full: give it a moment.
        pollfd p = {channel->fd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return false;
}

bool SimulatedUnitPrivate::sleepUntil(qint64 deadlineNs)
{
    for (;;) {
        if (stopping)
            return false;
        const qint64 left = deadlineNs - monotonicNs();
        if (left <= 0)
            return true;
        // ppoll on the wake descriptor: precise, and cut short by stop().
        pollfd p = {wakeFd, POLLIN, 0};
        const timespec timeout = toTimespec(left);
        if (::ppoll(&p, 1, &timeout, nullptr) > 0)
            drainWake(); // the main loop looks at controls and events each turn
    }
}

void SimulatedUnitPrivate::drainWake()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
}

void SimulatedUnitPrivate::closeLine(const QString &note)
{
    if (channel)
        channel->hangUp();
    protocol.reset();
    received.clear();
    hostWasPresent = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lineUp = false;
    }
    record(TranscriptEntry::UnitToHost, monotonicNs(), QByteArray(), note);
}

bool SimulatedUnitPrivate::reopenLine(QString *error)
{
    if (!channel) {
        if (error)
            *error = QStringLiteral("the simulated unit is not running");
        return false;
    }
    const bool ok = channel->reconnect(error);
    protocol.reset();
    received.clear();
    hostWasPresent = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lineUp = ok;
    }
    record(TranscriptEntry::UnitToHost, monotonicNs(), QByteArray(),
           ok ? QStringLiteral("line open again") : QStringLiteral("line stays closed"));
    return ok;
}

// ---- SimulatedUnit ----------------------------------------------------------

SimulatedUnit::SimulatedUnit(const UnitConfig &config) : d(std::make_unique<SimulatedUnitPrivate>(config)) {}

SimulatedUnit::~SimulatedUnit()
{
    stop();
}

bool SimulatedUnit::start(QString *error)
{
    std::lock_guard<std::mutex> lock(d->lifecycle);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (d->thread.joinable())
        return fail(QStringLiteral("the simulated unit is already running"));
    if (!d->lineValid)
        return fail(d->lineError);
    auto host = std::make_unique<PtyHost>(d->line);
    QString why;
    if (!host->open(&why))
        return fail(why);
    if (!d->begin(std::move(host)))
        return fail(QStringLiteral("cannot start the unit's thread"));
    return true;
}

bool SimulatedUnit::startOnDevice(const QString &device, QString *error)
{
    std::lock_guard<std::mutex> lock(d->lifecycle);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (d->thread.joinable())
        return fail(QStringLiteral("the simulated unit is already running"));
    if (!d->lineValid)
        return fail(d->lineError);
    auto channel = std::make_unique<DeviceChannel>(device, d->line);
    QString why;
    if (!channel->open(&why))
        return fail(why);
    if (!d->begin(std::move(channel)))
        return fail(QStringLiteral("cannot start the unit's thread"));
    return true;
}

void SimulatedUnit::stop()
{
    std::lock_guard<std::mutex> lock(d->lifecycle);
    d->end();
}

bool SimulatedUnit::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->path.isEmpty();
}

QString SimulatedUnit::devicePath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->path;
}

void SimulatedUnit::hangUp()
{
    d->runOnUnitThread([this] {
        if (d->channel && d->channel->fd() >= 0)
            d->closeLine(QStringLiteral("line closed"));
    });
}

bool SimulatedUnit::reconnect(QString *error)
{
    bool ok = false;
    d->runOnUnitThread([this, &ok, error] { ok = d->reopenLine(error); });
    return ok;
}

bool SimulatedUnit::isLineUp() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lineUp;
}

bool SimulatedUnit::insertCard(QString *reason)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->model.insertCard(reason))
            return false;
        if (d->events.size() < eventLimit)
            d->events.push_back(d->model.holdingEventData());
    }
    d->wake();
    return true;
}

bool SimulatedUnit::removeCard(QString *reason)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->model.removeCard(reason))
            return false;
        if (d->events.size() < eventLimit)
            d->events.push_back(d->model.holdingEventData());
    }
    d->wake();
    return true;
}

void SimulatedUnit::setBccMode(quint8 mode)
{
    if (mode != 1 && mode != 2)
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->config.bccMode = mode;
}

void SimulatedUnit::setCrAnswers(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->config.crAnswers = on;
}

void SimulatedUnit::setReactionDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->config.reactionDelayMs = qBound(0, ms, 60000);
}

bool SimulatedUnit::armFault(const Fault &fault, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const bool bccFault = fault.kind == FaultKind::BadBcc || fault.kind == FaultKind::LowerHex
                          || fault.kind == FaultKind::NoFinalCr;
    if (bccFault && fault.place != FaultPlace::DataFrame)
        return refuse(QStringLiteral("a BCC fault strikes the data frame only"));
    if (fault.count < 1)
        return refuse(QStringLiteral("a fault strikes at least once"));
    if (fault.gapMs < 0 || fault.gapMs > 10000)
        return refuse(QStringLiteral("the gap must be 0 to 10000 ms"));
    std::lock_guard<std::mutex> lock(d->mutex);
    if ((fault.kind == FaultKind::LowerHex || fault.kind == FaultKind::NoFinalCr) && d->config.bccMode != 2)
        return refuse(QStringLiteral("this fault needs BCC mode 2"));
    d->faults.append(fault);
    return true;
}

void SimulatedUnit::clearFaults()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.clear();
}

QList<Fault> SimulatedUnit::armedFaults() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->faults;
}

QString SimulatedUnit::status() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QStringList lines;
    QString line = QStringLiteral("line %1, BCC mode %2%3, reaction delay %4 ms")
                       .arg(QString::fromLatin1(d->line.text()))
                       .arg(d->config.bccMode)
                       .arg(d->config.crAnswers ? QStringLiteral(", CR answers") : QString())
                       .arg(d->config.reactionDelayMs);
    if (d->path.isEmpty())
        line += QStringLiteral(", not running");
    else
        line += QStringLiteral(", %1 on %2").arg(d->lineUp ? QStringLiteral("up") : QStringLiteral("closed"), d->path);
    lines << line << d->model.describe();
    QStringList armed;
    for (const Fault &fault : d->faults)
        armed << FaultScript::describe(fault);
    lines << QStringLiteral("faults: %1").arg(armed.isEmpty() ? QStringLiteral("none") : armed.join(QStringLiteral("; ")));
    return lines.join(QLatin1Char('\n'));
}

QList<TranscriptEntry> SimulatedUnit::transcript() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return QList<TranscriptEntry>(d->transcript.begin(), d->transcript.end());
}

void SimulatedUnit::clearTranscript()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->transcript.clear();
}

void SimulatedUnit::setTranscriptListener(std::function<void(const TranscriptEntry &)> listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->listener = std::move(listener);
}

QString SimulatedUnit::formatTranscript(const QList<TranscriptEntry> &entries)
{
    QString text;
    for (const TranscriptEntry &entry : entries)
        text += formatTranscriptEntry(entry) + QLatin1Char('\n');
    return text;
}

QString SimulatedUnit::formatTranscriptEntry(const TranscriptEntry &entry)
{
    // "   12.345678 host 02 43 52 43 03 51"
    QString line = QStringLiteral("%1.%2 %3")
                       .arg(entry.timeUs / 1000000, 5)
                       .arg(entry.timeUs % 1000000, 6, 10, QLatin1Char('0'))
                       .arg(entry.direction == TranscriptEntry::HostToUnit ? QLatin1String("host")
                                                                            : QLatin1String("unit"));
    for (char c : entry.block)
        line += QStringLiteral(" %1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    if (!entry.note.isEmpty())
        line += QStringLiteral("  (%1)").arg(entry.note);
    return line;
}
