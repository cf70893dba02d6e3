#pragma once

// The tests' event pass in virtual time, with bounds for the fuzzer: a pass
// that would move the clock past the time limit, or the millionth pass, means
// a wait that never ends, and the run stops there.

#include "tests/support/virtualeventpass.h"

class ScheduledPass : public VirtualEventPass {
public:
    using VirtualEventPass::VirtualEventPass;

    void setTimeLimit(qint64 limitMs) { m_timeLimit = limitMs; }

    void runOnePassUntilNs(qint64 deadlineNs) override;

private:
    qint64 m_timeLimit = 0;
};
