// One command transaction: ENQ, the frame and EOT, each answered by the unit,
// repeated from ENQ when the last answer is NAK.

#include "engine/engine.h"

#include "core/frameparser.h"
#include "link/windowlines.h"
#include "core/messagereporter.h"
#include "monitor/monitorlog.h"
#include "link/serialcontrol.h"

Engine::Verdict Engine::classifyAnswer(const QByteArray &answer) const
{
    const ControlAnswer control = ClassifyControl(answer, m_framing);
    if (answer.isEmpty() || control == ControlAnswer::NAK || control == ControlAnswer::CAN)
        return Verdict::Refused;
    if (control == ControlAnswer::ACK || control == ControlAnswer::ACKENQ)
        return Verdict::GoOn;
    // While an announced data block is awaited, any other answer lets it go on.
    return state.DataExpected ? Verdict::GoOn : Verdict::Unexpected;
}

Engine::Verdict Engine::sendStep(const QByteArray &block)
{
    try {
        if (aborted())
            return Verdict::Aborted;
        showBlock(LineEvent::Kind::Sent, block);
        MSComm1.Output(block);
        // The receive handler gathers the answer during the wait and shows it;
        // Sending keeps it from reacting.
        const QByteArray answer = ReceiveWait(m_framing.ResponseWait);
        if (aborted())
            return Verdict::Aborted;
        state.ResponseData = answer;
        if (answer.isEmpty())
            reportVerdict(LineEvent::Outcome::NoAnswer,
                          QStringLiteral("no answer in %1 ms").arg(m_framing.ResponseWait), m_framing.ResponseWait);
        return classifyAnswer(answer);
    } catch (const std::exception &error) {
        // ResponseData keeps the earlier answer.
        ReportError(error);
        return Verdict::Failed;
    }
}

bool Engine::Send(const QByteArray &Source)
{
    return sendStep(Source) == Verdict::GoOn;
}

void Engine::SendProcess(const QByteArray &Source)
{
    const FramingSettings &f = m_framing;
    // A second transaction inside a wait of the first would interleave two
    // handshakes on the half-duplex line.
    if (isBusy()) {
        // Said on the message line, not only beeped: a unit that never falls
        // quiet keeps the line, and the operator must see why nothing goes out.
        m_window.setMessageLine(m_phase == LineEvent::Phase::Idle
                                    ? QStringLiteral("Status : Command not sent: the unit is sending a block")
                                    : QStringLiteral("Status : Command not sent: an exchange with the unit is under way"));
        m_window.beep();
        return;
    }
    BusyScope busy(*this);
    PhaseScope phase(*this, LineEvent::Phase::Command);

    try {
        state.StatusText.clear();
        state.Sending = true;

        bool overflow = false;
        bool unexpected = false; // the unit's answer to ENQ or the frame was none it may give
        bool sendFailed = false; // a block could not be sent
        bool stopped = false;    // the port closed or went away meanwhile
        for (int attempt = 1; attempt <= state.RetryMax; ++attempt) {
            m_attempt = attempt;
            Verdict verdict = sendStep(f.ENQ);
            if (verdict == Verdict::GoOn)
                verdict = sendStep(Source);
            const bool frameAccepted = verdict == Verdict::GoOn;
            if (frameAccepted)
                verdict = sendStep(f.EOT); // its answer ends the attempt, whatever it is
            if (verdict == Verdict::Failed) {
                sendFailed = true;
                break;
            }
            if (verdict == Verdict::Aborted) {
                stopped = true;
                break;
            }
            if (!frameAccepted && verdict == Verdict::Unexpected)
                unexpected = true;
            if (ClassifyControl(state.ResponseData, f) != ControlAnswer::NAK)
                break;
            if (attempt == state.RetryMax)
                overflow = true;
        }

        state.Sending = false;
        state.ResponseOK = false;

        const QByteArray first = state.ResponseData.left(1);
        if (stopped) {
            // The reason is the outcome: "Port closed", or the loss with its cause.
            state.StatusText = m_abortReason;
            overflow = false;
        } else if (sendFailed) {
            // What ResponseData holds is an earlier answer, not one to this block.
            state.StatusText = QStringLiteral("Send error");
        } else if (first == f.NAK) {
            state.StatusText = QStringLiteral("[NAK] Received");
        } else if (first == f.CAN) {
            state.StatusText = QStringLiteral("[CAN] Received");
        } else if (first == f.DLE) {
            state.StatusText = QStringLiteral("[DLE] Received");
        } else if (first.isEmpty()) {
            state.StatusText = QStringLiteral("No response");
        } else if (unexpected) {
            // The frame never reached the unit: no success.
            state.StatusText = QStringLiteral("Unexpected response");
        } else {
            state.StatusText = QStringLiteral("Command and response OK");
            state.ResponseOK = true;
            if (ClassifyControl(state.ResponseData, f) == ControlAnswer::ACKENQ) {
                state.DataExpected = true;
                PhaseScope takeUp(*this, LineEvent::Phase::DataAck);
                sendControl(f.ACK);
            }
        }

        if (overflow) {
            state.StatusText = QStringLiteral("Communication Data Error. Data send overflow.\r\n") + state.StatusText;
            setMessageLine(QStringLiteral("Status : ") + state.StatusText);
            ReportNotice(QStringLiteral("Communication Error"), state.StatusText);
        } else {
            ResponseMessage();
        }
        reportVerdict(LineEvent::Outcome::Finished, m_messageLine);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
