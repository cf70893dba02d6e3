#include "runner/linequiet.h"

#include <QtGlobal>

LineQuiet::LineQuiet(const LineSettings &line, int charWaitMs)
    : m_characterUs(characterTimeUs(line)), m_charWaitMs(charWaitMs)
{
}

void LineQuiet::opened(qint64 nowMs)
{
    m_lastBlockMs = nowMs;
    m_cleanEnd = false;
}

void LineQuiet::onEvent(const LineEvent &event)
{
    if (event.kind == LineEvent::Kind::Verdict)
        return;
    m_lastBlockMs = event.timeMs;
    if (event.kind == LineEvent::Kind::Sent) {
        m_lastSentMs = event.timeMs;
        m_lastSentBytes = event.bytes.size();
    } else {
        m_lastReceivedMs = event.timeMs;
    }
    // A block after the exchange's end: the unit is not done, or something
    // new began; the full quiet counts from it.
    m_cleanEnd = false;
}

void LineQuiet::exchangeEnded(bool clean)
{
    m_cleanEnd = clean;
}

qint64 LineQuiet::earliestStartMs() const
{
    if (!m_cleanEnd)
        return m_lastBlockMs >= 0 ? m_lastBlockMs + m_charWaitMs + GapMarginMs : -1;
    // The unit's last block was taken as whole after CharWait of quiet; the
    // host's block (its event comes as it goes out) leaves the line a block's
    // time later.
    qint64 startAt = m_lastReceivedMs;
    if (m_lastSentMs >= 0) {
        const qint64 lineMs = (m_lastSentBytes * m_characterUs + 999) / 1000;
        startAt = qMax(startAt, m_lastSentMs + lineMs);
    }
    return startAt;
}

qint64 LineQuiet::characterTimeUs(const LineSettings &line)
{
    const int parityBits = line.parity == 'n' ? 0 : 1;
    // One and a half stop bits count as two: the quiet errs on the long side.
    const int stopBits = line.stopBits == LineSettings::OneStop ? 1 : 2;
    const qint64 bits = 1 + line.dataBits + parityBits + stopBits;
    return (bits * 1000000 + qMax(line.baudRate, 1) - 1) / qMax(line.baudRate, 1);
}
