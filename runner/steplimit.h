#pragma once

// The time limit of a step, kept on the unit session's own clock. Every wait
// of the session (the engine's and its own) runs its passes through here: a
// pass ends at the limit at the latest, and the limit's action runs there,
// inside the wait, as a timer's would. So the limit holds on a steady clock
// and on a virtual one alike, where a QTimer would never fire.

#include "engine/eventpass.h"

#include <QtGlobal>

#include <functional>

class Clock;

class StepLimit : public EventPass {
public:
    // The passes are pass's, on clock; the caller keeps both alive.
    StepLimit(Clock &clock, EventPass &pass) : m_clock(clock), m_pass(pass) {}

    // The action runs once, at the end of the first pass that reaches atNs.
    void arm(qint64 atNs, std::function<void()> action);
    void disarm() { m_action = nullptr; }

    void runOnePassUntilNs(qint64 deadlineNs) override;

    Clock &clock() { return m_clock; }

private:
    Clock &m_clock;
    EventPass &m_pass;
    qint64 m_atNs = 0;
    std::function<void()> m_action;
};
