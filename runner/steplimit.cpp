#include "runner/steplimit.h"

#include "engine/clock.h"

#include <algorithm>
#include <utility>

void StepLimit::arm(qint64 atNs, std::function<void()> action)
{
    m_atNs = atNs;
    m_action = std::move(action);
}

void StepLimit::runOnePassUntilNs(qint64 deadlineNs)
{
    if (!m_action) {
        m_pass.runOnePassUntilNs(deadlineNs);
        return;
    }
    m_pass.runOnePassUntilNs(std::min(deadlineNs, m_atNs));
    // Taken first: the action may end the exchange, whose wait passes again.
    if (m_action && m_clock.nowNs() >= m_atNs)
        std::exchange(m_action, nullptr)();
}
