// The handler of the serial control's events: gathers each block until no
// character has come for CharWait and, when no exchange step waits for its own
// answers, reacts to it as the unit's side of the protocol expects.

#include "engine.h"

#include "messagereporter.h"
#include "modresorce.h"
#include "monitorlog.h"
#include "serialcontrol.h"

void Engine::MSComm1_OnComm()
{
    using namespace modResorce;
    // It runs from a signal: nothing may escape it.
    try {
        if (MSComm1.CommEvent() == CommEvents::comEvReceive) {
            // A block of the unit's own is the start of an exchange too: a
            // command sent while it is gathered would take its place.
            BusyScope busy(*this);
            state.ReceiveBuffer = MSComm1.Input();
            // No further receive events while this block is gathered.
            MSComm1.setRThreshold(0);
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
            m_monitor.ShowMonitor(state.ReceiveBuffer, "RD:");
            MSComm1.setRThreshold(1);
        }

        if (state.Sending)
            return;
        // Another kind of event, raised now or during the gathering: no reaction.
        if (MSComm1.CommEvent() != CommEvents::comEvReceive)
            return;

        state.ResponseData = state.ReceiveData;
        const QByteArray first = state.ResponseData.left(1);
        if (first == ENQ) {
            state.DataExpected = true;
            sendControl(ACK);
        } else if (first == EOT) {
            sendControl(state.DataExpected && state.DataReceived ? ACK : NAK);
            state.DataExpected = false;
            state.DataReceived = false;
        } else if (first == NAK || first == CAN || first.isEmpty()) {
            state.DataExpected = false;
        } else if (first == ACK) {
            // nothing to answer
        } else {
            if (state.DataExpected)
                state.DataReceived = true;
            ReceiveProcess();
        }
        ResponseMessage();
    } catch (const std::exception &error) {
        reportError(error);
    } catch (...) {
        ReportFailure(QStringLiteral("Unknown failure in the receive handler"));
    }
}
