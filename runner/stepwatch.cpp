#include "runner/stepwatch.h"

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

void StepWatch::onEvent(const LineEvent &event, const TransactionState &state)
{
    m_events.append(event);
    m_lastEventMs = event.timeMs;
    if (event.kind == LineEvent::Kind::Verdict && event.outcome == LineEvent::Outcome::Finished)
        m_messageLine = event.text;
    if (m_stage == Stage::Done)
        return;

    if (event.phase == LineEvent::Phase::DataAck && event.kind == LineEvent::Kind::Sent) {
        m_announced = true;
        return;
    }
    if (event.phase != LineEvent::Phase::Idle)
        return;
    // Outside an exchange step: the receive handler's own blocks and reactions.
    if (event.kind == LineEvent::Kind::Received) {
        m_lastIdleBlock = event.bytes;
        if (m_stage == Stage::AwaitingEot && event.bytes.startsWith(m_framing.EOT)) {
            m_sawEot = true;
            m_eotAnswer.clear();
        }
    } else if (event.kind == LineEvent::Kind::Sent) {
        if (m_sawEot)
            m_eotAnswer = event.bytes;
    } else if (event.outcome == LineEvent::Outcome::Finished) {
        onIdleVerdict(state);
    }
}

void StepWatch::onIdleVerdict(const TransactionState &state)
{
    const QByteArray first = m_lastIdleBlock.left(1);
    if (m_stage == Stage::AwaitingEot) {
        if (!m_sawEot)
            return; // a repeat of the frame, say: the EOT is still to come
        if (m_eotAnswer == m_framing.ACK)
            finish(OutcomeKind::Ok);
        else
            finish(OutcomeKind::Unexpected, QStringLiteral("the unit's EOT was answered with NAK"));
        return;
    }
    if (m_stage != Stage::AwaitingData)
        return;
    // The unit's own ENQ, or an ACK: nothing that ends the road.
    if (first == m_framing.ENQ || first == m_framing.ACK)
        return;
    if (first == m_framing.EOT) {
        finish(OutcomeKind::Unexpected, QStringLiteral("the unit sent EOT before the data frame"));
    } else if (first == m_framing.NAK) {
        finish(OutcomeKind::Nak, QStringLiteral("the unit sent NAK instead of the data frame"));
    } else if (first == m_framing.CAN) {
        finish(OutcomeKind::Can, QStringLiteral("the unit sent CAN instead of the data frame"));
    } else if (first.isEmpty()) {
        finish(OutcomeKind::Unexpected, QStringLiteral("an empty block instead of the data frame"));
    } else if (state.ResponseOK) {
        // The data frame check passed; ResponseData holds the frame it accepted.
        m_dataFrame = state.ResponseData;
        m_stage = Stage::AwaitingEot;
    } else {
        finish(outcomeFromStatus(state.StatusText, false));
    }
}

void StepWatch::commandEnded(const TransactionState &state)
{
    if (m_stage != Stage::Command)
        return;
    const OutcomeKind outcome = outcomeFromStatus(state.StatusText, state.ResponseOK);
    if (outcome == OutcomeKind::Ok && m_announced)
        m_stage = Stage::AwaitingData;
    else
        finish(outcome);
}

void StepWatch::timedOut(int waitedMs)
{
    if (m_stage == Stage::AwaitingData)
        finish(OutcomeKind::NoResponse, QStringLiteral("no data frame within %1 ms of the ACK").arg(waitedMs));
    else if (m_stage == Stage::AwaitingEot)
        finish(OutcomeKind::NoResponse, QStringLiteral("no EOT within %1 ms of the data frame").arg(waitedMs));
}

void StepWatch::lost(const QString &description)
{
    if (m_stage != Stage::Done)
        finish(OutcomeKind::Lost, description);
}
