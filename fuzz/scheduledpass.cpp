#include "scheduledpass.h"

#include "fuzzcheck.h"
#include "virtualclock.h"

#include <algorithm>

ScheduledPass::ScheduledPass(VirtualClock &clock) : m_clock(clock) {}

void ScheduledPass::schedule(qint64 atMs, std::function<void()> action)
{
    const auto after = std::upper_bound(m_events.begin(), m_events.end(), atMs,
                                        [](qint64 at, const Event &event) { return at < event.atMs; });
    m_events.insert(after, Event{atMs, std::move(action)});
}

bool ScheduledPass::isEmpty() const
{
    return m_events.empty();
}

void ScheduledPass::setTimeLimit(qint64 limitMs)
{
    m_timeLimit = limitMs;
}

void ScheduledPass::runOnePass(qint64 deadlineMs)
{
    FUZZ_CHECK(++m_passes < 1000000);
    if (!m_events.empty() && m_events.front().atMs <= deadlineMs) {
        // Taken off first: the event may run passes of its own (a handler that waits).
        Event event = std::move(m_events.front());
        m_events.pop_front();
        m_clock.advanceTo(event.atMs);
        event.action();
        return;
    }
    FUZZ_CHECK(deadlineMs <= m_timeLimit);
    m_clock.advanceTo(deadlineMs);
}

void ScheduledPass::runUntilEmpty()
{
    while (!m_events.empty())
        runOnePass(m_events.front().atMs);
}
