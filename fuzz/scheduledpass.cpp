#include "fuzz/scheduledpass.h"

#include "fuzz/fuzzcheck.h"

void ScheduledPass::runOnePass(qint64 deadlineMs)
{
    FUZZ_CHECK(passes() < 1000000);
    // With nothing due before the deadline, the pass moves the clock to it.
    if (isIdle() || nextTime() > deadlineMs)
        FUZZ_CHECK(deadlineMs <= m_timeLimit);
    VirtualEventPass::runOnePass(deadlineMs);
}
