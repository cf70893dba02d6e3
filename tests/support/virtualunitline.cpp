#include "tests/support/virtualunitline.h"

#include "sim/hostblocks.h"
#include "sim/unitlinesettings.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <algorithm>

namespace {

// Quiet before the unit speaks on its own, as on its real line.
constexpr qint64 QuietBeforeAnnouncementNs = 200 * Clock::NsPerMs;

qint64 characterTimeNs(const QByteArray &lineSettings)
{
    UnitLineSettings settings;
    // Unreadable settings give 0, which isValid() reports as false.
    return UnitLineSettings::parse(lineSettings, &settings) ? settings.characterTimeNs() : 0;
}

} // namespace

VirtualUnitLine::VirtualUnitLine(const UnitConfig &config, VirtualClock &clock, VirtualEventPass &pass)
    : m_clock(clock),
      m_pass(pass),
      m_characterNs(characterTimeNs(config.lineSettings)),
      m_state(config),
      m_peer(m_faults, m_state)
{
    // The host starts with what the unit's line is set to, as a pty shows it.
    ParseLineSettings(config.lineSettings, LineRange::serialLine(), &m_settings);
}

void VirtualUnitLine::setPortOpen(bool open)
{
    if (open && m_lost)
        throw SerialError(QStringLiteral("Cannot open the virtual unit's line: the unit hung up"));
    if (open == m_open)
        return;
    m_open = open;
    m_input.clear();
    if (!open) {
        // As when the host leaves the real line: whatever was under way is over.
        m_received.clear();
        m_pendingBlocks.clear();
        m_peer.lineLost();
    }
}

QByteArray VirtualUnitLine::Input()
{
    QByteArray taken;
    taken.swap(m_input);
    return taken;
}

QByteArray VirtualUnitLine::InputAtMost(qsizetype maxCount)
{
    const QByteArray taken = m_input.left(qMax<qsizetype>(maxCount, 0));
    m_input.remove(0, taken.size());
    return taken;
}

void VirtualUnitLine::Output(const QByteArray &text)
{
    if (!m_open)
        throw SerialError(QStringLiteral("Cannot write to the virtual unit's line: the port is closed"));
    if (text.isEmpty())
        return;
    // Bytes queue behind those still on the way. With 1 ms a character, 5 bytes at 0 ms end at 5
    // ms and are due for a look at 9 ms; 2 more at 6 ms end at 8 ms, so the look at 9 ms does
    // nothing and the one at 12 ms takes all 7.
    const qint64 startNs = std::max(m_clock.nowNs(), m_hostLineFreeNs);
    m_hostLineFreeNs = startNs + qint64(text.size()) * m_characterNs;
    m_received += text;
    m_receivedLastNs = m_hostLineFreeNs;
    m_pass.atNs(m_receivedLastNs + blockGapNs(), [this] { lookAtReceived(); });
}

qint64 VirtualUnitLine::blockGapNs() const
{
    return std::max<qint64>(4 * m_characterNs, 3 * Clock::NsPerMs);
}

void VirtualUnitLine::lookAtReceived()
{
    // A later block's own happening looks again; a unit that is sending
    // reads what came meanwhile once it is done.
    if (!m_received.isEmpty() && !m_sending && m_clock.nowNs() >= m_receivedLastNs + blockGapNs()) {
        m_pendingBlocks += HostBlocks::split(m_received);
        m_received.clear();
    }
    while (!m_sending && !m_pendingBlocks.isEmpty())
        handleBlock(m_pendingBlocks.takeFirst());
}

void VirtualUnitLine::handleBlock(const QByteArray &block)
{
    const qint64 nowMs = m_clock.nowMs();
    m_peer.tick(nowMs);
    const QList<UnitSend> sends = m_peer.blockReceived(block, nowMs);
    // The first answer's own delay, when not negative, replaces the peer's usual one.
    const int delayMs = !sends.isEmpty() && sends.first().afterMs >= 0 ? sends.first().afterMs
                                                                       : m_peer.reactionDelayMs();
    // The delay counts from the host's last character, so the gap already waited is part of it.
    send(sends, m_receivedLastNs + qint64(delayMs) * Clock::NsPerMs);
}

void VirtualUnitLine::send(const QList<UnitSend> &sends, qint64 notBeforeNs)
{
    m_sending = true;
    qint64 atNs = std::max(m_clock.nowNs(), notBeforeNs);
    for (const UnitSend &unitSend : sends) {
        if (unitSend.hangUp) {
            // Whatever follows a hang-up is dropped, and no sendsDone is scheduled: loseLine
            // clears m_sending instead.
            m_pass.atNs(atNs, [this] { loseLine(); });
            return;
        }
        QList<QByteArray> pieces;
        // A 5-byte block splits into 2 and 3 bytes; a single byte stays whole.
        if (unitSend.splitGapMs >= 0 && unitSend.block.size() >= 2)
            pieces << unitSend.block.left(unitSend.block.size() / 2) << unitSend.block.mid(unitSend.block.size() / 2);
        else
            pieces << unitSend.block;
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                atNs += qint64(unitSend.splitGapMs) * Clock::NsPerMs;
            atNs += qint64(pieces.at(i).size()) * m_characterNs;
            const QByteArray piece = pieces.at(i);
            m_pass.atNs(atNs, [this, piece] { arrive(piece); });
        }
    }
    // sendsDone must run even with no answers, or m_sending would stay set and lookAtReceived
    // would ignore the host from then on.
    if (sends.isEmpty())
        sendsDone();
    else
        m_pass.atNs(atNs, [this] { sendsDone(); });
}

void VirtualUnitLine::arrive(const QByteArray &bytes)
{
    if (!m_open)
        return; // nobody listens: the characters are gone
    m_input += bytes;
    if (m_threshold == 1) {
        m_event = CommEvents::comEvReceive;
        emit OnComm();
    }
}

void VirtualUnitLine::sendsDone()
{
    m_sending = false;
    m_peer.sendsDone(m_clock.nowMs());
    scheduleWake();
    lookAtReceived();
}

void VirtualUnitLine::scheduleWake()
{
    const qint64 atMs = m_peer.wakeAtMs();
    if (atMs < 0)
        return;
    // Never a wake in the past: one that changes nothing would come again at once.
    const qint64 atNs = std::max(atMs * Clock::NsPerMs, m_clock.nowNs() + Clock::NsPerMs);
    if (atNs >= m_nextWakeNs)
        return;
    // One wake at a time: an earlier one makes the one scheduled before it stale.
    m_nextWakeNs = atNs;
    // A happening cannot be taken back, so a replaced one still runs but finds its token old: a
    // wake at 500 ms with token 1 does nothing once one at 200 ms has taken token 2.
    const quint64 token = ++m_wakeToken;
    m_pass.atNs(atNs, [this, token] {
        if (token == m_wakeToken)
            wake();
    });
}

void VirtualUnitLine::wake()
{
    m_nextWakeNs = Never;
    const qint64 nowMs = m_clock.nowMs();
    m_peer.tick(nowMs);
    // A unit that is sending, or hearing the host, looks again when it is done.
    if (m_lost || !m_open || m_sending || !m_received.isEmpty() || !m_pendingBlocks.isEmpty())
        return;
    const bool quiet = m_clock.nowNs() - std::max(m_hostLineFreeNs, m_receivedLastNs) >= QuietBeforeAnnouncementNs;
    send(m_peer.timePassed(nowMs, quiet), m_clock.nowNs());
}

void VirtualUnitLine::loseLine()
{
    m_sending = false;
    m_lost = true;
    m_open = false;
    m_input.clear();
    m_received.clear();
    m_pendingBlocks.clear();
    m_peer.lineLost();
    const PortLoss loss{QStringLiteral("the virtual line"), QStringLiteral("the unit hung up")};
    emit DeviceLost(loss);
    m_event = CommEvents::comEvDeviceLost;
    m_eventLoss = loss;
    emit OnComm();
}
