#include "fuzz/scheduledpass.h"

#include "fuzz/fuzzcheck.h"

void ScheduledPass::runOnePassUntilNs(qint64 deadlineNs)
{
    FUZZ_CHECK(passes() < 1000000);
    // With nothing due before the deadline, the pass moves the clock to it.
    if (isIdle() || nextTimeNs() > deadlineNs)
        FUZZ_CHECK(deadlineNs <= m_timeLimit * 1000000);
    VirtualEventPass::runOnePassUntilNs(deadlineNs);
}
