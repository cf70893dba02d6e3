// The handler of the serial control's events: gathers each block until no
// character has come for CharWait and, when no exchange step waits for its own
// answers, reacts to it as the unit's side of the protocol expects.

#include "engine/engine.h"

#include "engine/clock.h"

#include "engine/receiveevents.h"
#include "link/serialcontrol.h"

namespace {

// The handler's gathering ends with it, also when a failure escapes.
class GatheringScope {
public:
    explicit GatheringScope(bool &gathering) : m_gathering(gathering) { m_gathering = true; }
    ~GatheringScope() { m_gathering = false; }
    GatheringScope(const GatheringScope &) = delete;
    GatheringScope &operator=(const GatheringScope &) = delete;

private:
    bool &m_gathering;
};

} // namespace

void Engine::finishGathering()
{
    m_gathering = false;
    QByteArray &block = state.ReceiveBuffer;
    // Gathered in pieces, the block holds room it grew by; its record is
    // kept for long (the trace, the monitor's history).
    block.squeeze();
    state.ReceiveData = block;
    showBlock(LineEvent::Kind::Received, block);
}

void Engine::showGatheredBlock()
{
    if (!m_gathering)
        return;
    QByteArray &block = state.ReceiveBuffer;
    try {
        // Characters still waiting came before the close too.
        if (block.size() < MaxBlockBytes && MSComm1.InBufferCount() != 0)
            block += MSComm1.InputAtMost(MaxBlockBytes - block.size());
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
    }
    finishGathering();
}

void Engine::MSComm1_OnComm()
{
    const FramingSettings &f = m_framing;
    // It runs from a signal: nothing may escape it.
    try {
        if (MSComm1.CommEvent() == CommEvents::comEvDeviceLost) {
            deviceLost();
            return;
        }
        bool stopped = false; // the port closed or went away while the block came
        if (MSComm1.CommEvent() == CommEvents::comEvReceive) {
            // A block of the unit's own is the start of an exchange too: a
            // command sent while it is gathered would take its place.
            BusyScope busy(*this);
            // The event of characters read before the port closed: the block
            // is shown (and traced), and nothing is answered on a closed port.
            const bool readBeforeClose = !MSComm1.PortOpen();
            QByteArray &block = state.ReceiveBuffer;
            block = MSComm1.InputAtMost(MaxBlockBytes);
            // No further receive events while this block is gathered; on again
            // once it is shown, and then at once for characters left waiting.
            ReceiveEventsScope gathering(MSComm1, 0, 1);
            // A block ends after CharWait of quiet, or at its bounds of size
            // and time: what follows becomes the next block. A close during a
            // wait shows it at once (showGatheredBlock), and it ends there.
            GatheringScope gatheringBlock(m_gathering);
            const qint64 gatheredUntilNs = m_clock.nowNs() + qint64(MaxBlockMs) * Clock::NsPerMs;
            while (m_gathering && block.size() < MaxBlockBytes && m_clock.nowNs() < gatheredUntilNs) {
                if (MSComm1.InBufferCount() != 0) {
                    block += MSComm1.InputAtMost(MaxBlockBytes - block.size());
                    continue;
                }
                if (readBeforeClose)
                    break;
                // The quiet time counts from the last character: a wait of
                // CharWait that ran to its end after a character came in the
                // middle of it would hold the block up to twice as long.
                waitForQuiet(state.CharWait);
                if (!m_gathering || MSComm1.InBufferCount() == 0)
                    break;
                block += MSComm1.InputAtMost(MaxBlockBytes - block.size());
            }
            if (m_gathering)
                finishGathering();
            stopped = aborted() || readBeforeClose;
        }

        if (state.Sending || stopped)
            return;
        // Another kind of event, raised now or during the gathering: no reaction.
        if (MSComm1.CommEvent() != CommEvents::comEvReceive)
            return;

        state.ResponseData = state.ReceiveData;
        // The unit's own steps change no outcome: the message line shows the
        // one before them again.
        using Step = ExchangeResult::Step;
        ExchangeResult result;
        result.outcome = m_lastResult.outcome;
        result.reason = m_lastResult.reason;
        result.answer = state.ResponseData;
        const QByteArray first = state.ResponseData.left(1);
        if (first == f.ENQ) {
            result.step = Step::UnitEnq;
            state.DataExpected = true;
            sendControl(f.ACK);
        } else if (first == f.EOT) {
            result.step = Step::UnitEot;
            result.eotTaken = state.DataExpected && state.DataReceived;
            sendControl(result.eotTaken ? f.ACK : f.NAK);
            state.DataExpected = false;
            state.DataReceived = false;
        } else if (first == f.NAK || first == f.CAN || first.isEmpty()) {
            result.step = first.isEmpty() ? Step::UnitEmpty : first == f.NAK ? Step::UnitNak : Step::UnitCan;
            state.DataExpected = false;
        } else if (first == f.ACK) {
            result.step = Step::UnitAck; // nothing to answer
        } else {
            if (state.DataExpected)
                state.DataReceived = true;
            ReceiveProcess();
            result = m_frameResult;
        }
        ResponseMessage();
        finishStep(result);
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
    } catch (...) {
        emit problem({ExchangeProblem::Kind::UnknownFailure, QString(), ExchangeResult()});
    }
}
