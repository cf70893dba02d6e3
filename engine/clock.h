#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Monotonic milliseconds, for the engine's waits. Tests run in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};
