#include "tests/support/virtualeventpass.h"

#include "tests/support/virtualclock.h"

#include <QtGlobal>

#include <limits>
#include <utility>

VirtualEventPass::VirtualEventPass(VirtualClock &clock) : m_clock(clock) {}

void VirtualEventPass::atNs(qint64 timeNs, std::function<void()> action)
{
    // The counter makes every key unique, so a second action at the same time is kept and not
    // dropped by emplace.
    m_schedule.emplace(std::make_pair(timeNs, m_sequence++), std::move(action));
}

qint64 VirtualEventPass::nextTimeNs() const
{
    return m_schedule.begin()->first.first;
}

void VirtualEventPass::runFirst()
{
    // Taken off the schedule before it runs: it may schedule more, or run
    // passes of its own.
    auto first = m_schedule.begin();
    m_clock.advanceToNs(first->first.first);
    std::function<void()> action = std::move(first->second);
    m_schedule.erase(first);
    action();
}

void VirtualEventPass::runOnePassUntilNs(qint64 deadlineNs)
{
    ++m_passes;
    if (!m_schedule.empty() && nextTimeNs() <= deadlineNs) {
        m_idlePassesAtOneTime = 0;
        runFirst();
        return;
    }
    if (deadlineNs > m_clock.nowNs()) {
        m_idlePassesAtOneTime = 0;
        m_clock.advanceToNs(deadlineNs);
        return;
    }
    // Nothing to run and no time to move on to: the caller will pass again.
    if (++m_idlePassesAtOneTime >= MaxIdlePassesAtOneTime)
        qFatal("virtual time stands still at %lld ns: %d passes in a row with nothing to run and a deadline "
               "already reached (%lld ns); the wait under test never ends",
               static_cast<long long>(m_clock.nowNs()), m_idlePassesAtOneTime, static_cast<long long>(deadlineNs));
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
    // The bound in nanoseconds, without overflow for "no bound".
    const qint64 untilNs = untilMs >= std::numeric_limits<qint64>::max() / Clock::NsPerMs
                               ? std::numeric_limits<qint64>::max()
                               : untilMs * Clock::NsPerMs;
    while (!m_schedule.empty() && nextTimeNs() <= untilNs)
        runFirst();
}
