// The handler of the serial control's events: gathers each block until no
// character has come for CharWait and, when no exchange step waits for its own
// answers, reacts to it as the unit's side of the protocol expects.

#include "engine.h"

#include "messagereporter.h"
#include "monitorlog.h"
#include "receiveevents.h"
#include "serialcontrol.h"

void Engine::MSComm1_OnComm()
{
    const FramingSettings &f = m_framing;
    // It runs from a signal: nothing may escape it.
    try {
        if (MSComm1.CommEvent() == CommEvents::comEvReceive) {
            // A block of the unit's own is the start of an exchange too: a
            // command sent while it is gathered would take its place.
            BusyScope busy(*this);
            state.ReceiveBuffer = MSComm1.Input();
            // No further receive events while this block is gathered; on again
            // once it is shown.
            ReceiveEventsScope gathering(MSComm1, 0, 1);
            for (;;) {
                if (MSComm1.InBufferCount() != 0) {
                    state.ReceiveBuffer += MSComm1.Input();
                    continue;
                }
                // The quiet time counts from the last character: a wait of
                // CharWait that ran to its end after a character came in the
                // middle of it would hold the block up to twice as long.
                waitForQuiet(state.CharWait);
                if (MSComm1.InBufferCount() == 0)
                    break;
                state.ReceiveBuffer += MSComm1.Input();
            }
            state.ReceiveData = state.ReceiveBuffer;
            showBlock(LineEvent::Kind::Received, state.ReceiveBuffer);
        }

        if (state.Sending)
            return;
        // Another kind of event, raised now or during the gathering: no reaction.
        if (MSComm1.CommEvent() != CommEvents::comEvReceive)
            return;

        state.ResponseData = state.ReceiveData;
        const QByteArray first = state.ResponseData.left(1);
        if (first == f.ENQ) {
            state.DataExpected = true;
            sendControl(f.ACK);
        } else if (first == f.EOT) {
            sendControl(state.DataExpected && state.DataReceived ? f.ACK : f.NAK);
            state.DataExpected = false;
            state.DataReceived = false;
        } else if (first == f.NAK || first == f.CAN || first.isEmpty()) {
            state.DataExpected = false;
        } else if (first == f.ACK) {
            // nothing to answer
        } else {
            if (state.DataExpected)
                state.DataReceived = true;
            ReceiveProcess();
        }
        ResponseMessage();
        reportVerdict(LineEvent::Outcome::Finished, m_messageLine);
    } catch (const std::exception &error) {
        ReportError(error);
    } catch (...) {
        ReportFailure(QStringLiteral("Unknown failure in the receive handler"));
    }
}
