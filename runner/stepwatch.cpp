/*
 * Follows one command through its line events as a state machine and settles on a single outcome.
 * begin() enters the command stage, and commandEnded() either finishes or, when data was
 * announced, moves on to await the data frame and then the unit's EOT. Events drive those two
 * waits; timedOut() and lost() end them from outside. Once done, the outcome stands until the next
 * begin().
 */
#include "runner/stepwatch.h"

#include "runner/printablebytes.h"

// Assigning a fresh object drops all state of the previous command; only the framing is carried
// over.
void StepWatch::begin()
{
    *this = StepWatch(m_framing);
    m_stage = Stage::Command;
}

void StepWatch::finish(OutcomeKind outcome, const QString &note)
{
    m_stage = Stage::Done;
    m_outcome = outcome;
    m_note = note;
}

void StepWatch::onEvent(const LineEvent &event)
{
    // Recorded before the stage is looked at, so the event list, the last event's time and the
    // message line keep up even after the outcome is settled.
    m_events.append(event);
    m_lastEventMs = event.timeMs;
    const bool finished = event.kind == LineEvent::Kind::Verdict && event.outcome == LineEvent::Outcome::Finished;
    if (finished)
        m_messageLine = event.result.messageLine;
    if (m_stage == Stage::Done)
        return;

    // This can come while the command is still running, so it only sets a flag, which
    // commandEnded() turns into the wait for data.
    if (event.phase == LineEvent::Phase::DataAck && event.kind == LineEvent::Kind::Sent) {
        m_announced = true;
        return;
    }
    if (!finished)
        return;
    if (event.result.step == ExchangeResult::Step::Command) {
        m_command = event.result;
        m_commandFinished = true;
    } else {
        onUnitStep(event.result);
    }
}

void StepWatch::onUnitStep(const ExchangeResult &result)
{
    using Step = ExchangeResult::Step;
    // Tested before the stages, so a loss at the data frame ends the watch even during the
    // command; commandEnded() then finds the stage changed and leaves the outcome alone.
    if (result.outcome == ExchangeResult::Outcome::Lost && result.step == Step::DataFrame) {
        finish(OutcomeKind::Lost, result.reason);
        return;
    }
    if (m_stage == Stage::AwaitingEot) {
        if (result.step != Step::UnitEot)
            return; // a repeat of the frame, say: the EOT is still to come
        if (result.eotTaken)
            finish(OutcomeKind::Ok);
        else
            finish(OutcomeKind::Unexpected, QStringLiteral("the unit's EOT was answered with NAK"));
        return;
    }
    if (m_stage != Stage::AwaitingData)
        return;
    switch (result.step) {
    case Step::UnitEnq: // the unit's own ENQ, or an ACK: nothing that ends the road
    case Step::UnitAck:
    case Step::None:
    case Step::Command:
        return;
    case Step::UnitEot:
        finish(OutcomeKind::Unexpected, QStringLiteral("the unit sent EOT before the data frame"));
        return;
    case Step::UnitNak:
        finish(OutcomeKind::Nak, QStringLiteral("the unit sent NAK instead of the data frame"));
        return;
    case Step::UnitCan:
        finish(OutcomeKind::Can, QStringLiteral("the unit sent CAN instead of the data frame"));
        return;
    case Step::UnitEmpty:
        finish(OutcomeKind::Unexpected, QStringLiteral("an empty block instead of the data frame"));
        return;
    case Step::DataFrame:
        // A good frame does not finish the road: it is kept, and the outcome waits for the EOT. A
        // bad one ends it at once with its own outcome.
        if (result.ok) {
            m_dataFrame = result.dataFrame;
            m_frame = result.frame;
            m_stage = Stage::AwaitingEot;
        } else {
            finish(outcomeOf(result.outcome));
        }
        return;
    }
}

void StepWatch::commandEnded()
{
    if (m_stage != Stage::Command)
        return;
    if (!m_commandFinished) {
        // Refused: another exchange was running, and nothing was sent.
        finish(OutcomeKind::Unexpected, QStringLiteral("the command was not sent: an exchange was running"));
        return;
    }
    const OutcomeKind outcome = outcomeOf(m_command.outcome);
    // The window reads any answer to EOT as a success; a test does not pass
    // on an answer that the protocol does not know.
    if (outcome == OutcomeKind::Ok && m_command.unknownEotAnswer) {
        finish(OutcomeKind::Unexpected, QStringLiteral("the unit answered EOT with \"%1\", which is no answer the protocol knows")
                                            .arg(printableBytes(m_command.answer)));
        return;
    }
    // An announcement counts only if the command itself went well; otherwise the command's own
    // outcome is final.
    if (outcome == OutcomeKind::Ok && m_announced)
        m_stage = Stage::AwaitingData;
    else
        finish(outcome, outcome == OutcomeKind::Lost ? m_command.reason : QString());
}

void StepWatch::timedOut(int waitedMs)
{
    // In the command and done stages a timeout changes nothing.
    if (m_stage == Stage::AwaitingData)
        finish(OutcomeKind::NoResponse, QStringLiteral("no data frame within %1 ms of the ACK").arg(waitedMs));
    else if (m_stage == Stage::AwaitingEot)
        finish(OutcomeKind::NoResponse, QStringLiteral("no EOT within %1 ms of the data frame").arg(waitedMs));
}

void StepWatch::lost(const QString &description)
{
    // A loss after the end must not overwrite an outcome already reached.
    if (m_stage != Stage::Done)
        finish(OutcomeKind::Lost, description);
}
