#pragma once

#include "engine/clock.h"

// Time that moves only when the test (or VirtualEventPass) moves it, to the
// nanosecond, so that a test can start a wait at any phase of a millisecond.
class VirtualClock : public Clock {
public:
    qint64 nowNs() const override { return m_nowNs; }
    // Moves the time forward; it never runs backwards.
    void advanceTo(qint64 timeMs) { advanceToNs(timeMs * NsPerMs); }
    void advanceToNs(qint64 timeNs)
    {
        if (timeNs > m_nowNs)
            m_nowNs = timeNs;
    }

private:
    qint64 m_nowNs = 0;
};
