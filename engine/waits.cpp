// The two timed waits on which every exchange rests. Each turn reads the clock,
// tests the end conditions and runs one pass of pending events; the pass blocks
// until an event or the deadline, so a wait does not spin.

#include "engine/engine.h"

#include "engine/clock.h"
#include "engine/eventpass.h"
#include "engine/receiveevents.h"
#include "link/serialcontrol.h"

namespace {

// How much later than its deadline a pass must come back for the thread to
// count as held up: far beyond the latency of a busy machine, far below the
// answer wait.
constexpr qint64 HeldUpNs = 200 * Clock::NsPerMs;

} // namespace

void Engine::Wait(qint16 WaitTime)
{
    try {
        const qint64 deadline = m_clock.nowNs() + WaitTime * Clock::NsPerMs;
        while (m_clock.nowNs() < deadline && !aborted())
            m_eventPass.runOnePassUntilNs(deadline);
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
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

        const qint64 lengthNs = WaitTime * Clock::NsPerMs;
        const qint64 start = m_clock.nowNs();
        qint64 deadline = start + lengthNs;
        bool heldUp = false;
        // The handler fills ReceiveBuffer inside a pass and returns only once the
        // whole block is in ReceiveData, so a non-empty buffer ends the wait.
        while (m_clock.nowNs() < deadline && !aborted() && state.ReceiveBuffer.isEmpty()) {
            // One pass to the deadline: the thread sleeps until the answer or
            // the end, with no wakes between. A pass that comes back far later
            // than its deadline shows that this thread was held up (a loaded
            // machine, a stopped process). The unit could not be heard in that
            // time, and a unit on this machine could not even answer; how long
            // it was held up one pass cannot tell, so the wait gets its length
            // once more, counted from its start, once.
            m_eventPass.runOnePassUntilNs(deadline);
            if (!heldUp && m_clock.nowNs() - deadline > HeldUpNs) {
                heldUp = true;
                deadline = start + 2 * lengthNs;
            }
        }

        result = state.ReceiveData;
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
    }
    return result;
}
