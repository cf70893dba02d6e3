#pragma once

// Event passes in virtual time. Whatever the test schedules (bytes from the
// unit, an operator action) happens at its time; a pass moves the clock to the
// next scheduled happening and runs it, or, with nothing due before the
// deadline, moves the clock to the deadline. A wait of any length thus takes no
// real time, and every run of a test is the same. Happenings run nested inside
// the pass, as the real event loop runs handlers inside a wait.

#include "engine/clock.h"
#include "engine/eventpass.h"

#include <QtGlobal>

#include <functional>
#include <limits>
#include <map>

class VirtualClock;

class VirtualEventPass : public EventPass {
public:
    explicit VirtualEventPass(VirtualClock &clock);

    // Runs action at timeMs (at once in the next pass if that time has passed).
    // Happenings at the same time run in the order they were scheduled.
    void at(qint64 timeMs, std::function<void()> action) { atNs(timeMs * Clock::NsPerMs, std::move(action)); }
    void atNs(qint64 timeNs, std::function<void()> action);

    void runOnePassUntilNs(qint64 deadlineNs) override;

    // Outside any wait: moves the clock to the next happening and runs it.
    // False when nothing is scheduled.
    bool runNext();
    // Runs happenings until none is left, or the next one lies beyond
    // untilMs; the clock then stands at the last one run.
    void runUntilIdle(qint64 untilMs = std::numeric_limits<qint64>::max());

    bool isIdle() const { return m_schedule.empty(); }
    // The time of the next happening; only when not idle.
    qint64 nextTime() const { return nextTimeNs() / Clock::NsPerMs; }
    qint64 nextTimeNs() const;
    // How many passes the code under test has run.
    int passes() const { return m_passes; }

    // A wait that passes again and again at one instant, with nothing to run,
    // would spin for ever in virtual time: after this many such passes in a
    // row the test ends at once, saying at what time the code stood still.
    static constexpr int MaxIdlePassesAtOneTime = 100000;

private:
    void runFirst();

    VirtualClock &m_clock;
    // Keyed by time (ns) and order of scheduling.
    std::map<std::pair<qint64, quint64>, std::function<void()>> m_schedule;
    quint64 m_sequence = 0;
    int m_passes = 0;
    int m_idlePassesAtOneTime = 0;
};
