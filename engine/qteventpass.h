#pragma once

#include "engine/eventpass.h"

class Clock;

// The event pass of the running application: handles the pending events, or
// sleeps in the event loop until the next one arrives or the deadline comes.
class QtEventPass : public EventPass {
public:
    explicit QtEventPass(const Clock &clock);
    void runOnePassUntilNs(qint64 deadlineNs) override;

private:
    const Clock &m_clock;
};
