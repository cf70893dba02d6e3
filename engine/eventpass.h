#pragma once

#include <QtGlobal>

// One pass of pending window and serial events. The pass blocks until an event
// arrives or the clock reaches deadlineMs, so a wait costs next to no CPU.
class EventPass {
public:
    virtual ~EventPass() = default;
    virtual void runOnePass(qint64 deadlineMs) = 0;
};
