#pragma once

// The timing of one step's road of announced data: the engine's clock at the
// step's latest line event, from which the wait for the next block counts.
// What the road was and how it ended is the port session's completed
// exchange (core/completedexchange.h).

#include "core/lineevent.h"

#include <QtGlobal>

class StepWatch {
public:
    void begin() { m_lastEventMs = 0; }
    // Every event of the engine while the step runs.
    void onEvent(const LineEvent &event) { m_lastEventMs = event.timeMs; }
    // The engine's clock at the latest event; the road's waits count from it.
    qint64 lastEventMs() const { return m_lastEventMs; }

private:
    qint64 m_lastEventMs = 0;
};
