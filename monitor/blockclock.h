#pragma once

// The times that the monitor writes before a block: the time of day at
// which it went out or was complete, and the gap since the block before it.
// The engine's clock is monotonic; the time of day is that clock from an
// origin taken once, so the gaps never jump with the wall clock.

#include <QByteArray>
#include <QtGlobal>

class BlockClock {
public:
    // At the monotonic time monotonicMs, the time of day was clockMs (ms since midnight).
    void setOrigin(qint64 monotonicMs, int clockMs);
    // The time of day of a monotonic time, ms since midnight; -1 without an origin.
    int clockMs(qint64 monotonicMs) const;

private:
    bool m_hasOrigin = false;
    qint64 m_originMonotonicMs = 0;
    int m_originClockMs = 0;
};

// "hh:mm:ss.zzz", then the gap since the previous block right-aligned in 7
// characters ("+0.081", "+12.345", "+250s"), then a blank: 21 characters, so
// that HEX pairs keep their columns on the lines the monitor wraps. A clock
// of -1 shows as "--:--:--.---", a gap of -1 (the first block) as blanks.
QByteArray TimestampText(int clockMs, qint64 gapMs);
