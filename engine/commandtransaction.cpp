// One command transaction: ENQ, the frame and EOT, each answered by the unit,
// repeated from ENQ when the last answer is NAK.

#include "engine.h"

#include "enginewindow.h"
#include "messagereporter.h"
#include "modresorce.h"
#include "monitorlog.h"
#include "serialcontrol.h"

namespace {

const QByteArray CR("\r");

bool isNakAnswer(const QByteArray &answer)
{
    return answer == modResorce::NAK || answer == modResorce::NAK + CR;
}

bool announcesData(const QByteArray &answer)
{
    using namespace modResorce;
    return answer == ACK + ENQ || answer == ACK + CR + ENQ + CR;
}

} // namespace

Engine::Verdict Engine::classifyAnswer(const QByteArray &answer) const
{
    using namespace modResorce;
    if (answer.isEmpty() || isNakAnswer(answer) || answer == CAN || answer == CAN + CR)
        return Verdict::Refused;
    if (answer == ACK || answer == ACK + CR || announcesData(answer))
        return Verdict::GoOn;
    // While an announced data block is awaited, any other answer lets it go on.
    return state.DataExpected ? Verdict::GoOn : Verdict::Unexpected;
}

bool Engine::Send(const QByteArray &Source)
{
    m_sendVerdict = Verdict::Failed;
    try {
        m_monitor.ShowMonitor(Source, "SD:");
        MSComm1.Output(Source);
        // The receive handler gathers the answer during the wait and shows it;
        // Sending keeps it from reacting.
        const QByteArray answer = ReceiveWait(modResorce::ResponseWait);
        state.ResponseData = answer;
        m_sendVerdict = classifyAnswer(answer);
        return m_sendVerdict == Verdict::GoOn;
    } catch (const std::exception &error) {
        // ResponseData keeps the earlier answer.
        reportError(error);
        return false;
    }
}

void Engine::SendProcess(const QByteArray &Source)
{
    using namespace modResorce;
    // A second transaction inside a wait of the first would interleave two
    // handshakes on the half-duplex line.
    if (isBusy()) {
        m_window.beep();
        return;
    }
    BusyScope busy(*this);

    try {
        state.StatusText.clear();
        state.Sending = true;

        bool overflow = false;
        bool unexpected = false; // the unit's answer to ENQ or the frame was none it may give
        bool sendFailed = false; // a block could not be sent
        for (int attempt = 1; attempt <= state.RetryMax; ++attempt) {
            const bool frameAccepted = Send(ENQ) && Send(Source);
            if (frameAccepted)
                Send(EOT);
            if (m_sendVerdict == Verdict::Failed) {
                sendFailed = true;
                break;
            }
            if (!frameAccepted && m_sendVerdict == Verdict::Unexpected)
                unexpected = true;
            if (!isNakAnswer(state.ResponseData))
                break;
            if (attempt == state.RetryMax)
                overflow = true;
        }

        state.Sending = false;
        state.ResponseOK = false;

        const QByteArray first = state.ResponseData.left(1);
        if (sendFailed) {
            // What ResponseData holds is an earlier answer, not one to this block.
            state.StatusText = QStringLiteral("Send error");
        } else if (first == NAK) {
            state.StatusText = QStringLiteral("[NAK] Received");
        } else if (first == CAN) {
            state.StatusText = QStringLiteral("[CAN] Received");
        } else if (first == DLE) {
            state.StatusText = QStringLiteral("[DLE] Received");
        } else if (first.isEmpty()) {
            state.StatusText = QStringLiteral("No response");
        } else if (unexpected) {
            // The frame never reached the unit: no success.
            state.StatusText = QStringLiteral("Unexpected response");
        } else {
            state.StatusText = QStringLiteral("Command and response OK");
            state.ResponseOK = true;
            if (first == ACK && announcesData(state.ResponseData)) {
                state.DataExpected = true;
                sendControl(ACK);
            }
        }

        if (overflow) {
            state.StatusText = QStringLiteral("Communication Data Error. Data send overflow.\r\n") + state.StatusText;
            m_window.setMessageLine(QStringLiteral("Status : ") + state.StatusText);
            ReportNotice(QStringLiteral("Communication Error"), state.StatusText);
        } else {
            ResponseMessage();
        }
    } catch (const std::exception &error) {
        reportError(error);
    }
}
