#include "sim/unitline.h"

#include "sim/hostblocks.h"
#include "sim/monotonicclock.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace {

// Quiet on the line before the unit announces anything: more than the host
// needs to end a block (80 ms), so that an announcement never joins the
// host's view of the block before it.
constexpr qint64 quietBeforeAnnouncementNs = 200000000LL;
// The longest block that the unit gathers before it judges it.
constexpr qsizetype receivedLimit = 1 << 20;
// Arrival times kept for the first characters of a gathered block: the
// blocks told apart in it begin among them (at most two characters each).
constexpr qsizetype arrivalsKept = 2 * HostBlocks::MaxBlocks;

} // namespace

UnitLine::UnitLine(const UnitLineSettings &settings, UnitPeer &peer, UnitTranscript &transcript)
    : settings(settings), protocol(peer), transcript(transcript)
{
}

UnitLine::~UnitLine()
{
    stop();
}

bool UnitLine::start(std::unique_ptr<UnitChannel> newChannel, QString *error)
{
    std::lock_guard<std::mutex> lock(lifecycle);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (thread.joinable())
        return fail(QStringLiteral("the simulated unit is already running"));
    QString why;
    if (!newChannel->open(&why))
        return fail(why);
    if (!begin(std::move(newChannel)))
        return fail(QStringLiteral("cannot start the unit's thread"));
    return true;
}

void UnitLine::stop()
{
    std::lock_guard<std::mutex> lock(lifecycle);
    end();
}

bool UnitLine::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return !path.isEmpty();
}

QString UnitLine::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return path;
}

bool UnitLine::isLineUp() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lineUp;
}

QString UnitLine::describe() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (path.isEmpty())
        return QStringLiteral("not running");
    return QStringLiteral("%1 on %2").arg(lineUp ? QStringLiteral("up") : QStringLiteral("closed"), path);
}

void UnitLine::hangUp()
{
    controls.runAndWait(
        [this] {
            if (channel && channel->fd() >= 0)
                closeLine(QStringLiteral("line closed"));
        },
        [this] { wake(); });
}

bool UnitLine::reconnect(QString *error)
{
    bool ok = false;
    controls.runAndWait([this, &ok, error] { ok = reopenLine(error); }, [this] { wake(); });
    return ok;
}

bool UnitLine::begin(std::unique_ptr<UnitChannel> newChannel)
{
    if (!wakeSignal.open())
        return false;
    channel = std::move(newChannel);
    startNs = monotonicNs();
    stopping = false;
    hostWasPresent = false;
    // Under the lock: whoever sees the line running finds its thread taking controls.
    std::lock_guard<std::mutex> lock(mutex);
    path = channel->devicePath();
    lineUp = true;
    thread = controls.startOwner([this] { run(); });
    return true;
}

void UnitLine::end()
{
    if (thread.joinable()) {
        stopping = true;
        wakeSignal.wake();
        thread.join();
    }
    channel.reset();
    wakeSignal.close();
    protocol.lineLost();
    received.clear();
    {
        std::lock_guard<std::mutex> lock(mutex);
        lineUp = false;
        path.clear();
    }
    controls.close();
}

void UnitLine::record(TranscriptEntry::Direction direction, qint64 atNs, const QByteArray &block,
                      const QString &note)
{
    TranscriptEntry entry;
    entry.timeUs = (atNs - startNs) / 1000;
    entry.direction = direction;
    entry.block = block;
    entry.note = note;
    transcript.record(entry);
}

// ---- the line's thread ----------------------------------------------------

void UnitLine::run()
{
    // An exception must not leave the thread (that would end the program):
    // the unit closes its line and says why.
    try {
        serve();
    } catch (const std::exception &exception) {
        const QString why = dynamic_cast<const std::bad_alloc *>(&exception)
            ? QStringLiteral("out of memory")
            : QString::fromLocal8Bit(exception.what());
        try {
            closeLine(QStringLiteral("line closed: the unit stopped: %1").arg(why));
        } catch (const std::exception &) {
            // Nothing more can be said.
        }
    }
}

void UnitLine::serve()
{
    while (!stopping) {
        controls.runPending();
        const qint64 now = monotonicNs();
        const bool present = channel && channel->fd() >= 0 && channel->peerPresent();
        if (present != hostWasPresent) {
            if (present) {
                // Whatever the unit wrote before a host came must not greet it.
                if (channel && channel->fd() >= 0)
                    channel->discardOutput();
                hostWasPresent = true;
            } else {
                forgetHost();
            }
        }
        protocol.tick(sinceStartMs(now));
        recordPeerNotes();

        // A block ends with quiet on the line, or when it grows past all
        // reason (a host that never pauses must not fill the memory).
        if (!received.isEmpty() && (now - receivedLastNs >= blockGapNs() || received.size() >= receivedLimit)) {
            const QByteArray gathered = received;
            received.clear();
            handleGathered(gathered);
            receivedArrivalsNs.clear();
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
        if (protocol.wakeAtMs() >= 0)
            due(nsAfterMs(startNs, protocol.wakeAtMs()));
        // No host, or announcements waiting for a host that listens: look again soon.
        if (!present || protocol.waitsForQuietLine())
            due(now + 20000000LL);

        pollfd fds[2] = {{wakeSignal.fd(), POLLIN, 0}, {present ? channel->fd() : -1, POLLIN, 0}};
        const timespec timeout = toTimespec(std::max<qint64>(0, dueNs - monotonicNs()));
        if (::ppoll(fds, 2, &timeout, nullptr) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            wakeSignal.drain();
        if (present && (fds[1].revents & POLLIN))
            readAvailable();
    }
}

void UnitLine::recordPeerNotes()
{
    for (const QString &note : protocol.takeNotes())
        record(TranscriptEntry::UnitToHost, monotonicNs(), QByteArray(), note);
}

qint64 UnitLine::blockGapNs() const
{
    // A received block ends after four character times of quiet, at least 3 ms.
    return std::max<qint64>(4 * settings.characterTimeNs(), 3000000LL);
}

bool UnitLine::hostLineMatches(QString *note)
{
    int baudRate = 0;
    int stopBits = 0;
    if (!channel || !channel->hostSettings(&baudRate, &stopBits))
        return true;
    if (baudRate == settings.baudRate && stopBits == settings.stopBits)
        return true;
    if (note)
        *note = QStringLiteral("not answered: the host's line is %1 baud, %2 stop bit(s)")
                    .arg(baudRate)
                    .arg(stopBits);
    return false;
}

bool UnitLine::canAnnounce()
{
    return monotonicNs() - lastTrafficNs >= quietBeforeAnnouncementNs && hostLineMatches(nullptr);
}

void UnitLine::readAvailable()
{
    char buffer[4096];
    // Never more than the limit: the rest waits in the pty for the next block.
    while (received.size() < receivedLimit) {
        const std::size_t room = std::size_t(std::min<qsizetype>(sizeof buffer, receivedLimit - received.size()));
        const ssize_t n = ::read(channel->fd(), buffer, room);
        if (n > 0) {
            const qint64 now = monotonicNs();
            if (received.isEmpty())
                receivedArrivalsNs.clear();
            for (ssize_t i = 0; i < n && receivedArrivalsNs.size() < arrivalsKept; ++i)
                receivedArrivalsNs.append(now);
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

void UnitLine::handleGathered(const QByteArray &gathered)
{
    qsizetype offset = 0;
    for (const QByteArray &block : HostBlocks::split(gathered)) {
        // A host that left, or a line that closed, takes the rest with it.
        if (!hostWasPresent || stopping)
            return;
        const qint64 firstNs = receivedArrivalsNs.isEmpty()
                                   ? receivedLastNs
                                   : receivedArrivalsNs.at(qMin(offset, receivedArrivalsNs.size() - 1));
        handleBlock(block, firstNs);
        offset += block.size();
    }
}

void UnitLine::handleBlock(const QByteArray &block, qint64 firstNs)
{
    QString note;
    const bool matches = hostLineMatches(&note);
    record(TranscriptEntry::HostToUnit, firstNs, UnitTranscript::masked(block), note);
    if (!matches)
        return; // a unit on a mismatched line hears only noise

    const QList<UnitSend> sends = protocol.blockReceived(block, sinceStartMs(monotonicNs()));
    recordPeerNotes();
    const int delayMs = !sends.isEmpty() && sends.first().afterMs >= 0 ? sends.first().afterMs
                                                                       : protocol.reactionDelayMs();
    deliver(sends, nsAfterMs(receivedLastNs, delayMs));
}

void UnitLine::deliver(const QList<UnitSend> &sends, qint64 notBeforeNs)
{
    for (const UnitSend &send : sends) {
        if (send.hangUp) {
            closeLine(send.reopen ? QStringLiteral("line closed (as recorded)")
                                  : QStringLiteral("line closed (hang-up fault)"));
            if (send.reopen)
                reopenLine(nullptr);
            return;
        }
        if (!sleepUntil(notBeforeNs) || !sendPaced(send))
            break;
    }
    // A host that left mid-exchange took the exchange with it.
    if (!hostWasPresent)
        return;
    protocol.sendsDone(sinceStartMs(monotonicNs()));
    recordPeerNotes();
}

bool UnitLine::sendPaced(const UnitSend &send)
{
    QList<QByteArray> pieces;
    if (send.splitGapMs >= 0 && send.block.size() >= 2)
        pieces << send.block.left(send.block.size() / 2) << send.block.mid(send.block.size() / 2);
    else
        pieces << send.block;

    // Each character is on the line one character time after the one before
    // it, as a UART would send it; absolute deadlines keep the pace from drifting.
    const qint64 characterNs = settings.characterTimeNs();
    qint64 at = monotonicNs();
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            at = nsAfterMs(at, send.splitGapMs);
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

bool UnitLine::writeByte(char byte)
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

bool UnitLine::sleepUntil(qint64 deadlineNs)
{
    for (;;) {
        if (stopping)
            return false;
        const qint64 left = deadlineNs - monotonicNs();
        if (left <= 0)
            return true;
        // ppoll on the wake descriptor: precise, and cut short by stop();
        // and on the line, whose host may leave while an answer waits.
        pollfd p[2] = {{wakeSignal.fd(), POLLIN, 0}, {channel ? channel->fd() : -1, 0, 0}};
        const timespec timeout = toTimespec(left);
        if (::ppoll(p, 2, &timeout, nullptr) > 0) {
            if (p[0].revents != 0)
                wakeSignal.drain(); // the main loop looks at controls and card changes each turn
            if (hostWasPresent && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                forgetHost();
                return false;
            }
        }
    }
}

void UnitLine::forgetHost()
{
    // Whatever the unit wrote for a host that left, and the exchange under
    // way with it, must not reach the next host.
    if (channel && channel->fd() >= 0)
        channel->discardOutput();
    protocol.lineLost();
    received.clear();
    hostWasPresent = false;
}

void UnitLine::closeLine(const QString &note)
{
    if (channel)
        channel->hangUp();
    protocol.lineLost();
    received.clear();
    hostWasPresent = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lineUp = false;
    }
    record(TranscriptEntry::UnitToHost, monotonicNs(), QByteArray(), note);
}

bool UnitLine::reopenLine(QString *error)
{
    if (!channel) {
        if (error)
            *error = QStringLiteral("the simulated unit is not running");
        return false;
    }
    const bool ok = channel->reconnect(error);
    protocol.lineLost();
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
