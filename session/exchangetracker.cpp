/*
 * Follows one exchange from its command to a single outcome. begin() opens it, onEvent() feeds in
 * the engine's events, and commandEnded() judges the command and, if data was announced, starts
 * the wait for the frame and then the unit's EOT. roadTimedOut() and lost() end it from outside.
 * The calls after begin() return true only when they have just ended the exchange.
 */
#include "session/exchangetracker.h"

#include "core/printablebytes.h"

void ExchangeTracker::begin()
{
    m_exchange = CompletedExchange();
    m_commandFinished = false;
    m_stage = Stage::Command;
}

// Returns true so that callers can pass it straight on as "ended". With the stage Idle, later
// events, timeouts and losses are ignored until begin(), so the first outcome stands.
bool ExchangeTracker::finish(OutcomeKind outcome, const QString &note)
{
    m_stage = Stage::Idle;
    m_exchange.outcome = outcome;
    m_exchange.note = note;
    return true;
}

bool ExchangeTracker::onEvent(const LineEvent &event)
{
    if (m_stage == Stage::Idle)
        return false;
    const bool finished = event.kind == LineEvent::Kind::Verdict && event.outcome == LineEvent::Outcome::Finished;
    // Kept for verdicts that do not move the stage too, such as a command refused during the wait.
    if (finished)
        m_exchange.lastVerdict = event.result;

    // Only noted here; the stage moves in commandEnded(). That call must come before the data
    // frame's verdict, which onUnitStep() passes over while the stage is still Command.
    if (event.phase == LineEvent::Phase::DataAck && event.kind == LineEvent::Kind::Sent) {
        m_exchange.announced = true;
        return false;
    }
    if (!finished)
        return false;
    if (event.result.step == ExchangeResult::Step::Command) {
        // Later, it is a command refused inside a wait of this exchange.
        if (m_stage == Stage::Command) {
            m_exchange.command = event.result;
            m_commandFinished = true;
        }
        return false;
    }
    return onUnitStep(event.result);
}

bool ExchangeTracker::onUnitStep(const ExchangeResult &result)
{
    using Step = ExchangeResult::Step;
    // Tested before the stage, so a loss during the data frame ends the exchange even while the
    // command is still under way.
    if (result.outcome == ExchangeResult::Outcome::Lost && result.step == Step::DataFrame)
        return finish(OutcomeKind::Lost, result.reason);
    if (m_stage == Stage::AwaitingEot) {
        if (result.step != Step::UnitEot)
            return false; // a repeat of the frame, say: the EOT is still to come
        if (result.eotTaken)
            return finish(OutcomeKind::Ok);
        return finish(OutcomeKind::Unexpected, QStringLiteral("the unit's EOT was answered with NAK"));
    }
    if (m_stage != Stage::AwaitingData)
        return false;
    switch (result.step) {
    case Step::UnitEnq: // the unit's own ENQ, or an ACK: nothing that ends the road
    case Step::UnitAck:
    case Step::None:
    case Step::Command:
        return false;
    case Step::UnitEot:
        return finish(OutcomeKind::Unexpected, QStringLiteral("the unit sent EOT before the data frame"));
    case Step::UnitNak:
        return finish(OutcomeKind::Nak, QStringLiteral("the unit sent NAK instead of the data frame"));
    case Step::UnitCan:
        return finish(OutcomeKind::Can, QStringLiteral("the unit sent CAN instead of the data frame"));
    case Step::UnitEmpty:
        return finish(OutcomeKind::Unexpected, QStringLiteral("an empty block instead of the data frame"));
    case Step::DataFrame:
        // A good frame is not yet a pass: it is stored, and Ok follows only when the unit's EOT is
        // taken. A bad one ends the exchange with its own outcome.
        if (!result.ok)
            return finish(outcomeOf(result.outcome));
        m_exchange.dataFrame = result;
        m_stage = Stage::AwaitingEot;
        return false;
    }
    return false;
}

bool ExchangeTracker::commandEnded()
{
    if (m_stage != Stage::Command)
        return false;
    // Refused before any verdict: nothing was sent.
    if (!m_commandFinished)
        return finish(OutcomeKind::Unexpected, QStringLiteral("the command was not sent: an exchange was running"));
    const OutcomeKind outcome = outcomeOf(m_exchange.command.outcome);
    // The window reads any answer to EOT as a success; a test does not pass
    // on an answer that the protocol does not know.
    if (outcome == OutcomeKind::Ok && m_exchange.command.unknownEotAnswer)
        return finish(OutcomeKind::Unexpected,
                      QStringLiteral("the unit answered EOT with \"%1\", which is no answer the protocol knows")
                          .arg(printableBytes(m_exchange.command.answer)));
    // An Ok command without announced data ends as Ok at once; with it, this returns false and the
    // exchange stays open. A command that failed ends below even if data was announced.
    if (outcome == OutcomeKind::Ok && m_exchange.announced) {
        m_stage = Stage::AwaitingData;
        return false;
    }
    return finish(outcome, outcome == OutcomeKind::Lost ? m_exchange.command.reason : QString());
}

// The caller does the timing, and waitedMs only goes into the note: 3000 while awaiting data gives
// "no data frame within 3000 ms of the ACK". In the Command stage a timeout changes nothing.
bool ExchangeTracker::roadTimedOut(int waitedMs)
{
    if (m_stage == Stage::AwaitingData)
        return finish(OutcomeKind::NoResponse, QStringLiteral("no data frame within %1 ms of the ACK").arg(waitedMs));
    if (m_stage == Stage::AwaitingEot)
        return finish(OutcomeKind::NoResponse, QStringLiteral("no EOT within %1 ms of the data frame").arg(waitedMs));
    return false;
}

bool ExchangeTracker::lost(const QString &description)
{
    if (m_stage == Stage::Idle)
        return false;
    return finish(OutcomeKind::Lost, description);
}
