#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Monotonic time for the engine's waits. Deadlines count in nanoseconds, so
// that no wait ends before its time for the clock's rounding; events carry
// whole milliseconds. Tests run in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowNs() const = 0;
    qint64 nowMs() const { return nowNs() / NsPerMs; }

    static constexpr qint64 NsPerMs = 1000000;
};

class SteadyClock : public Clock {
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowNs() const override { return m_timer.nsecsElapsed(); }

private:
    QElapsedTimer m_timer;
};
