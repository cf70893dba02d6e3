#include "tests/support/virtualeventpass.h"

#include "tests/support/virtualclock.h"

#include <utility>

VirtualEventPass::VirtualEventPass(VirtualClock &clock) : m_clock(clock) {}

void VirtualEventPass::at(qint64 timeMs, std::function<void()> action)
{
    m_schedule.emplace(std::make_pair(timeMs, m_sequence++), std::move(action));
}

qint64 VirtualEventPass::nextTime() const
{
    return m_schedule.begin()->first.first;
}

void VirtualEventPass::runFirst()
{
    // Taken off the schedule before it runs: it may schedule more, or run
    // passes of its own.
    auto first = m_schedule.begin();
    m_clock.advanceTo(first->first.first);
    std::function<void()> action = std::move(first->second);
    m_schedule.erase(first);
    action();
}

void VirtualEventPass::runOnePass(qint64 deadlineMs)
{
    ++m_passes;
    if (!m_schedule.empty() && nextTime() <= deadlineMs)
        runFirst();
    else
        m_clock.advanceTo(deadlineMs);
}

bool VirtualEventPass::runNext()
{
    if (m_schedule.empty())
        return false;
    runFirst();
    return true;
}

void VirtualEventPass::runUntilIdle(qint64 untilMs)
{
    while (!m_schedule.empty() && nextTime() <= untilMs)
        runFirst();
}
