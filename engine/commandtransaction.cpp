// One command transaction: ENQ, the frame and EOT, each answered by the unit,
// repeated from ENQ when the last answer is NAK.

#include "engine/engine.h"

#include "core/frameparser.h"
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
            reportVerdict(LineEvent::Outcome::NoAnswer, m_framing.ResponseWait);
        return classifyAnswer(answer);
    } catch (const std::exception &error) {
        // ResponseData keeps the earlier answer.
        emit problem(ExchangeProblem::of(error));
        m_sendFailure = QString::fromUtf8(error.what());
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
        // Said on the message line and as a result of its own, not only
        // beeped: a unit that never falls quiet keeps the line, and the
        // operator must see why nothing goes out. The exchange under way keeps
        // its state and its own result.
        ExchangeResult result;
        result.step = ExchangeResult::Step::Command;
        result.outcome = ExchangeResult::Outcome::CannotSend;
        result.refusal = m_phase == LineEvent::Phase::Idle ? ExchangeResult::Refusal::UnitSending
                                                           : ExchangeResult::Refusal::ExchangeUnderWay;
        result.status = StatusOf(result); // its own line; StatusText stays the running exchange's
        LineEvent event = newEvent(LineEvent::Kind::Verdict);
        event.outcome = LineEvent::Outcome::Finished;
        event.result = std::move(result);
        publish(event);
        return;
    }
    BusyScope busy(*this);
    PhaseScope phase(*this, LineEvent::Phase::Command);

    try {
        state.StatusText = ExchangeResult::Status();
        state.Sending = true;

        bool overflow = false;
        bool unexpected = false; // the unit's answer to ENQ or the frame was none it may give
        bool sendFailed = false; // a block could not be sent
        bool stopped = false;    // the port closed or went away meanwhile
        bool eotAnswered = false; // the attempt's last answer was the one to EOT
        for (int attempt = 1; attempt <= state.RetryMax; ++attempt) {
            m_attempt = attempt;
            Verdict verdict = sendStep(f.ENQ);
            if (verdict == Verdict::GoOn)
                verdict = sendStep(Source);
            const bool frameAccepted = verdict == Verdict::GoOn;
            eotAnswered = frameAccepted;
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

        using Outcome = ExchangeResult::Outcome;
        ExchangeResult result;
        result.step = ExchangeResult::Step::Command;
        result.attempts = m_attempt;
        result.answer = state.ResponseData;
        const QByteArray first = state.ResponseData.left(1);
        if (stopped) {
            // The reason is the outcome: "Port closed", or the loss with its cause.
            result.outcome = abortOutcome();
            result.reason = m_abortReason;
            overflow = false;
        } else if (sendFailed) {
            // What ResponseData holds is an earlier answer, not one to this block.
            result.outcome = Outcome::SendError;
            result.reason = m_sendFailure;
            result.answer.clear();
        } else if (first == f.NAK) {
            result.outcome = overflow ? Outcome::NakOverflow : Outcome::Nak;
        } else if (first == f.CAN) {
            result.outcome = Outcome::Can;
        } else if (first == f.DLE) {
            result.outcome = Outcome::Dle;
        } else if (first.isEmpty()) {
            result.outcome = Outcome::NoResponse;
        } else if (unexpected) {
            // The frame never reached the unit: no success.
            result.outcome = Outcome::Unexpected;
        } else {
            result.outcome = Outcome::Ok;
            state.ResponseOK = true;
            const ControlAnswer answer = ClassifyControl(state.ResponseData, f);
            result.unknownEotAnswer = eotAnswered && answer != ControlAnswer::ACK && answer != ControlAnswer::ACKENQ;
        }
        state.StatusText = StatusOf(result);
        if (state.ResponseOK && ClassifyControl(state.ResponseData, f) == ControlAnswer::ACKENQ) {
            state.DataExpected = true;
            PhaseScope takeUp(*this, LineEvent::Phase::DataAck);
            sendControl(f.ACK);
        }

        if (overflow) {
            // The notice and its message line, at this moment: the exchange
            // waits under the notice as it always did.
            result.ok = false;
            result.status = state.StatusText;
            emit problem({ExchangeProblem::Kind::SendOverflow, QString(), result});
        } else {
            ResponseMessage();
        }
        finishStep(result);
    } catch (const std::exception &error) {
        emit problem(ExchangeProblem::of(error));
        // No status line (a Failed command leaves it alone); the result still
        // says how the transaction ended.
        ExchangeResult result;
        result.step = ExchangeResult::Step::Command;
        result.outcome = ExchangeResult::Outcome::Failed;
        result.attempts = m_attempt;
        result.reason = QString::fromUtf8(error.what());
        finishStep(result);
    }
}
