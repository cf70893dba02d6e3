// The check of a data frame that arrived outside a command transaction: ACK for
// a good block check, NAK to have it sent again, CAN after too many bad frames.

#include "engine/engine.h"

#include "core/frame.h"

void Engine::ReceiveProcess()
{
    using Outcome = ExchangeResult::Outcome;
    const FramingSettings &f = m_framing;
    BusyScope busy(*this);
    PhaseScope phase(*this, LineEvent::Phase::DataCheck);
    ExchangeResult &result = m_frameResult;
    result = ExchangeResult();
    result.step = ExchangeResult::Step::DataFrame;
    result.attempts = 1;
    // How a failed check left the loop, where its text reads as a success.
    Outcome failure = Outcome::NoStx;
    try {
        state.ResponseOK = true;
        state.NakCount = 0;
        // From here the receive handler only gathers, so the repeated frame
        // comes back through ReceiveWait instead of being answered by it.
        state.Sending = true;

        for (;;) {
            if (f.UseSTX == 1 && !state.ResponseData.startsWith(f.STXChar)) {
                state.ResponseOK = false;
                failure = Outcome::NoStx;
                break;
            }
            QString tooShort;
            const bool good = CheckBCC(state.ResponseData, f, &tooShort);
            if (!tooShort.isEmpty())
                emit problem({ExchangeProblem::Kind::Failure, tooShort, ExchangeResult()}); // its box; the frame is bad
            if (good)
                break;
            reportVerdict(LineEvent::Outcome::BccError);
            ++state.NakCount;
            if (state.NakCount >= state.RetryMax) {
                state.ResponseOK = false;
                sendControl(f.CAN);
                break;
            }
            if (f.UseSTX != 1) {
                state.ResponseOK = false;
                failure = Outcome::BccFailed;
                break;
            }
            sendControl(f.NAK);
            state.ResponseData = ReceiveWait(f.ResponseWait);
            if (aborted())
                break;
            if (state.ResponseData.isEmpty()) {
                state.ResponseOK = false;
                reportVerdict(LineEvent::Outcome::NoAnswer, f.ResponseWait);
                break;
            }
            ++result.attempts;
        }

        state.Sending = false;
        result.answer = state.ResponseData;
        if (aborted()) {
            // The port closed or went away during the check: no answer goes out.
            state.ResponseOK = false;
            result.outcome = abortOutcome();
            result.reason = m_abortReason;
            state.StatusText = StatusOf(result);
            state.NakCount = 0;
            return;
        }

        // The text goes by the block's first character, as the check left it.
        const QByteArray first = state.ResponseData.left(1);
        if (first.isEmpty())
            result.outcome = Outcome::NoResponse;
        else if (first == f.NAK)
            result.outcome = Outcome::Nak;
        else if (first == f.CAN)
            result.outcome = Outcome::Can;
        else
            result.outcome = state.ResponseOK ? Outcome::Ok : failure;
        state.StatusText = StatusOf(result);

        if (state.ResponseOK) {
            result.dataFrame = state.ResponseData;
            sendControl(f.ACK);
        }

        if (state.NakCount >= state.RetryMax) {
            state.ResponseOK = false;
            result.outcome = Outcome::BccOverflow;
            result.dataFrame.clear();
            state.StatusText = StatusOf(result);
        }
        state.NakCount = 0;
    } catch (const std::exception &error) {
        // Sending stays true and NakCount keeps its count until the next
        // command or the next open of the port; the frame is not taken as good.
        emit problem(ExchangeProblem::of(error));
        state.ResponseOK = false;
        result.outcome = Outcome::Failed;
        result.reason = QString::fromUtf8(error.what());
        result.answer = state.ResponseData;
        result.dataFrame.clear();
        state.StatusText = StatusOf(result); // the error's description
    }
}
