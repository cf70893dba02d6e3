// The two timed waits on which every exchange rests. Each turn reads the clock,
// tests the end conditions and runs one pass of pending events; the pass blocks
// until an event or the deadline, so a wait does not spin.

#include "engine/engine.h"

#include "core/messagereporter.h"

#include "engine/clock.h"
#include "engine/eventpass.h"
#include "engine/receiveevents.h"
#include "link/serialcontrol.h"

void Engine::Wait(qint16 WaitTime)
{
    try {
        const qint64 deadline = m_clock.nowNs() + WaitTime * Clock::NsPerMs;
        while (m_clock.nowNs() < deadline && !aborted())
            m_eventPass.runOnePassUntilNs(deadline);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

// Failures of the control are left to the receive handler, which runs this.
void Engine::waitForQuiet(qint16 quietTime)
{
    const qint64 deadline = m_clock.nowNs() + quietTime * Clock::NsPerMs;
    while (m_clock.nowNs() < deadline && !aborted() && MSComm1.InBufferCount() == 0)
        m_eventPass.runOnePassUntilNs(deadline);
}

QByteArray Engine::ReceiveWait(qint16 WaitTime)
{
    QByteArray result;
    try {
        state.ReceiveBuffer.clear();
        state.ReceiveData.clear();

        // Receive events may be off while the handler gathers a block that this
        // wait runs inside of; they are on for the wait's own span.
        const qint16 threshold = MSComm1.RThreshold();
        ReceiveEventsScope events(MSComm1, threshold == 0 ? 1 : threshold);

        const qint64 deadline = m_clock.nowNs() + WaitTime * Clock::NsPerMs;
        // The handler fills ReceiveBuffer inside a pass and returns only once the
        // whole block is in ReceiveData, so a non-empty buffer ends the wait.
        while (m_clock.nowNs() < deadline && !aborted() && state.ReceiveBuffer.isEmpty())
            m_eventPass.runOnePassUntilNs(deadline);

        result = state.ReceiveData;
    } catch (const std::exception &error) {
        ReportError(error);
    }
    return result;
}
