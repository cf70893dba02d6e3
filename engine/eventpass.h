#pragma once

#include <QtGlobal>

#include <limits>

// One pass of pending window and serial events. The pass blocks until an event
// arrives or the clock reaches the deadline, so a wait costs next to no CPU.
class EventPass {
public:
    virtual ~EventPass() = default;
    virtual void runOnePassUntilNs(qint64 deadlineNs) = 0;
    // For callers that count in milliseconds.
    void runOnePass(qint64 deadlineMs)
    {
        constexpr qint64 nsPerMs = 1000000;
        constexpr qint64 latestMs = std::numeric_limits<qint64>::max() / nsPerMs;
        runOnePassUntilNs(deadlineMs >= latestMs ? std::numeric_limits<qint64>::max() : deadlineMs * nsPerMs);
    }
};
