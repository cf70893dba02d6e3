#pragma once

// An event pass in virtual time. Each pass runs the next scheduled event when it
// falls before the deadline, moving the clock to it, and otherwise moves the
// clock to the deadline. A pass that would move the clock past the time limit,
// or the millionth pass, means a wait that never ends: the run stops there.

#include "eventpass.h"

#include <deque>
#include <functional>

class VirtualClock;

class ScheduledPass : public EventPass {
public:
    explicit ScheduledPass(VirtualClock &clock);

    // Runs action in the pass that reaches atMs; events of one time keep their order.
    void schedule(qint64 atMs, std::function<void()> action);
    bool isEmpty() const;
    void setTimeLimit(qint64 limitMs);

    void runOnePass(qint64 deadlineMs) override;
    // The application's own event loop: passes outside any wait until nothing is left.
    void runUntilEmpty();

private:
    struct Event {
        qint64 atMs;
        std::function<void()> action;
    };

    VirtualClock &m_clock;
    std::deque<Event> m_events;
    qint64 m_timeLimit = 0;
    long m_passes = 0;
};
