#pragma once

#include "engine/clock.h"

// Time that moves only when the test (or VirtualEventPass) moves it.
class VirtualClock : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    // Moves the time forward to timeMs; it never runs backwards.
    void advanceTo(qint64 timeMs)
    {
        if (timeMs > m_now)
            m_now = timeMs;
    }

private:
    qint64 m_now = 0;
};
