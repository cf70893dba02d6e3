// The check of a data frame that arrived outside a command transaction: ACK for
// a good block check, NAK to have it sent again, CAN after too many bad frames.

#include "engine/engine.h"

#include "core/messagereporter.h"

#include "core/frame.h"
#include "monitor/monitorlog.h"

void Engine::ReceiveProcess()
{
    const FramingSettings &f = m_framing;
    BusyScope busy(*this);
    PhaseScope phase(*this, LineEvent::Phase::DataCheck);
    try {
        state.ResponseOK = true;
        state.NakCount = 0;
        // From here the receive handler only gathers, so the repeated frame
        // comes back through ReceiveWait instead of being answered by it.
        state.Sending = true;

        for (;;) {
            if (f.UseSTX == 1 && !state.ResponseData.startsWith(f.STXChar)) {
                state.ResponseOK = false;
                break;
            }
            if (CheckBCC(state.ResponseData, f))
                break;
            m_monitor.ShowMonitor("   <BCC Error>", QByteArray());
            reportVerdict(LineEvent::Outcome::BccError, QStringLiteral("BCC error"));
            ++state.NakCount;
            if (state.NakCount >= state.RetryMax) {
                state.ResponseOK = false;
                sendControl(f.CAN);
                break;
            }
            if (f.UseSTX != 1) {
                state.ResponseOK = false;
                break;
            }
            sendControl(f.NAK);
            state.ResponseData = ReceiveWait(f.ResponseWait);
            if (aborted())
                break;
            if (state.ResponseData.isEmpty()) {
                state.ResponseOK = false;
                reportVerdict(LineEvent::Outcome::NoAnswer,
                              QStringLiteral("no answer in %1 ms").arg(f.ResponseWait), f.ResponseWait);
                break;
            }
        }

        state.Sending = false;
        if (aborted()) {
            // The port closed or went away during the check: no answer goes out.
            state.ResponseOK = false;
            state.StatusText = m_abortReason;
            state.NakCount = 0;
            return;
        }

        const QByteArray first = state.ResponseData.left(1);
        if (first.isEmpty())
            state.StatusText = QStringLiteral("No response");
        else if (first == f.NAK)
            state.StatusText = QStringLiteral("[NAK] Received");
        else if (first == f.CAN)
            state.StatusText = QStringLiteral("[CAN] Received");
        else
            state.StatusText = QStringLiteral("Command and response OK");

        if (state.ResponseOK)
            sendControl(f.ACK);

        if (state.NakCount >= state.RetryMax) {
            state.ResponseOK = false;
            state.StatusText = QStringLiteral("Communication Data Error\r\nNAK send overflow");
        }
        state.NakCount = 0;
    } catch (const std::exception &error) {
        // Sending stays true and NakCount keeps its count until the next
        // command or the next open of the port; the frame is not taken as good.
        ReportError(error);
        state.ResponseOK = false;
        state.StatusText = QString::fromUtf8(error.what());
    }
}
