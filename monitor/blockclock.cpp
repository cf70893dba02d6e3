/*
 * Computes and formats the time prefix of a monitor line. BlockClock turns a monotonic time into a
 * time of day, and TimestampText joins that with the gap.
 */
#include "monitor/blockclock.h"

namespace {

constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;
constexpr int GapWidth = 7;

void appendDigits(QByteArray &out, int value, int digits)
{
    out += QByteArray::number(value).rightJustified(digits, '0');
}

// hh:mm:ss.zzz, written out here: it runs for every line of a busy monitor.
QByteArray timeOfDay(int clockMs)
{
    QByteArray text;
    text.reserve(12);
    appendDigits(text, clockMs / 3600000, 2);
    text += ':';
    appendDigits(text, clockMs / 60000 % 60, 2);
    text += ':';
    appendDigits(text, clockMs / 1000 % 60, 2);
    text += '.';
    appendDigits(text, clockMs % 1000, 3);
    return text;
}

QByteArray gapText(qint64 gapMs)
{
    // Larger gaps get coarser units to stay within GapWidth, rounding down: 99999 gives "+99.999",
    // 100000 gives "+100s" and 10000000 gives "+2h".
    if (gapMs < 0)
        return {};
    if (gapMs < 100000)
        return '+' + QByteArray::number(gapMs / 1000) + '.' + QByteArray::number(gapMs % 1000).rightJustified(3, '0');
    if (gapMs < 10000000)
        return '+' + QByteArray::number(gapMs / 1000) + 's';
    return '+' + QByteArray::number(gapMs / 3600000) + 'h';
}

} // namespace

void BlockClock::setOrigin(qint64 monotonicMs, int clockMs)
{
    m_hasOrigin = true;
    m_originMonotonicMs = monotonicMs;
    m_originClockMs = clockMs;
}

int BlockClock::clockMs(qint64 monotonicMs) const
{
    if (!m_hasOrigin)
        return -1;
    // The remainder can be negative before the origin: origin clock 1000 and a time 3000 ms
    // earlier give -2000, and the added day makes 86398000, or 23:59:58.
    qint64 ms = (m_originClockMs + (monotonicMs - m_originMonotonicMs)) % MsPerDay;
    if (ms < 0)
        ms += MsPerDay;
    return int(ms);
}

QByteArray TimestampText(int clockMs, qint64 gapMs)
{
    QByteArray text = clockMs < 0 ? QByteArray("--:--:--.---") : timeOfDay(clockMs);
    text += ' ';
    // The padding never cuts a longer text.
    text += gapText(gapMs).rightJustified(GapWidth, ' ');
    text += ' ';
    return text;
}
