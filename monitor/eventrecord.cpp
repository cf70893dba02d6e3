/*
 * Turns a line event into a trace record and translates verdict kinds to and from their names.
 * RecordOfEvent fills times, direction and bytes first, then the shown line and the note, and for
 * a verdict its kind, outcome and failure mark. Line and note must be there before the fallback
 * note is chosen, because it depends on both being empty. The two name functions share one table,
 * so a name that is written reads back as the same kind.
 */
#include "monitor/eventrecord.h"

#include "core/messagetexts.h"
#include "core/outcomekind.h"
#include "monitor/explainnote.h"

#include <array>
#include <utility>

namespace {

TraceRecord::Direction directionOf(LineEvent::Kind kind)
{
    switch (kind) {
    case LineEvent::Kind::Sent:
        return TraceRecord::Direction::Sent;
    case LineEvent::Kind::Received:
        return TraceRecord::Direction::Received;
    case LineEvent::Kind::Verdict:
        break;
    }
    return TraceRecord::Direction::Verdict;
}

// An event without an outcome becomes Checked. Unknown is left for a value outside the cases, and
// IsUnitLoss treats it differently from the typed kinds.
TraceRecord::VerdictKind verdictKindOf(LineEvent::Outcome outcome)
{
    switch (outcome) {
    case LineEvent::Outcome::None:
        return TraceRecord::VerdictKind::Checked;
    case LineEvent::Outcome::NoAnswer:
        return TraceRecord::VerdictKind::NoAnswer;
    case LineEvent::Outcome::BccError:
        return TraceRecord::VerdictKind::BccError;
    case LineEvent::Outcome::Finished:
        return TraceRecord::VerdictKind::Finished;
    case LineEvent::Outcome::PortLost:
        return TraceRecord::VerdictKind::PortLost;
    }
    return TraceRecord::VerdictKind::Unknown;
}

// Unknown has no entry, so its name is the empty text and no name reads back as Unknown. The size
// is part of the type: a new kind needs an entry and a larger count.
const std::array<std::pair<TraceRecord::VerdictKind, const char *>, 5> verdictNames = {{
    {TraceRecord::VerdictKind::Checked, "checked"},
    {TraceRecord::VerdictKind::NoAnswer, "no-answer"},
    {TraceRecord::VerdictKind::BccError, "bcc-error"},
    {TraceRecord::VerdictKind::Finished, "finished"},
    {TraceRecord::VerdictKind::PortLost, "port-lost"},
}};

} // namespace

QByteArray VerdictLine(const LineEvent &event)
{
    if (event.kind != LineEvent::Kind::Verdict)
        return QByteArray();
    switch (event.outcome) {
    case LineEvent::Outcome::BccError:
        return QByteArrayLiteral("   <BCC Error>");
    case LineEvent::Outcome::PortLost:
        return "Port lost: " + event.loss.deviceAndCause().toUtf8();
    case LineEvent::Outcome::None:
    case LineEvent::Outcome::NoAnswer:
    case LineEvent::Outcome::Finished:
        break;
    }
    return QByteArray();
}

TraceRecord RecordOfEvent(const LineEvent &event, const FramingSettings &framing, const BlockClock &clock)
{
    TraceRecord record;
    record.timeMs = event.timeMs;
    record.clockMs = clock.clockMs(event.timeMs);
    record.direction = directionOf(event.kind);
    record.bytes = event.bytes;
    record.line = VerdictLine(event);
    record.note = ExplainLineEvent(event, framing).join('\n');
    if (event.kind != LineEvent::Kind::Verdict)
        return record;
    // A step's verdict that neither explains itself nor has a line of its
    // own keeps its message line.
    if (record.note.isEmpty() && record.line.isEmpty() && event.outcome == LineEvent::Outcome::Finished)
        record.note = MessageTexts::messageLine(event.result).toLatin1();
    record.verdict = verdictKindOf(event.outcome);
    using Step = ExchangeResult::Step;
    // Finished also ends steps that the unit began, such as its ENQ or CAN; those get no outcome
    // name here.
    const bool stepEnded = event.outcome == LineEvent::Outcome::Finished
                           && (event.result.step == Step::Command || event.result.step == Step::DataFrame);
    if (stepEnded)
        record.outcome = outcomeName(outcomeOf(event.result.outcome)).toLatin1();
    else if (event.outcome == LineEvent::Outcome::PortLost)
        record.outcome = outcomeName(OutcomeKind::Lost).toLatin1();
    // A Command step that finished with ok false is marked failed, a UnitNak step with ok false is
    // not. A lost port is not marked either; its outcome name tells of it.
    record.failed = (stepEnded && !event.ok) || event.outcome == LineEvent::Outcome::NoAnswer
                    || event.outcome == LineEvent::Outcome::BccError;
    return record;
}

const char *VerdictKindName(TraceRecord::VerdictKind kind)
{
    for (const auto &entry : verdictNames) {
        if (entry.first == kind)
            return entry.second;
    }
    return "";
}

// The match is exact, including case. On false, *kind keeps the value it had, so the caller must
// test the result first.
bool VerdictKindFromName(const QString &name, TraceRecord::VerdictKind *kind)
{
    for (const auto &entry : verdictNames) {
        if (name == QLatin1String(entry.second)) {
            *kind = entry.first;
            return true;
        }
    }
    return false;
}

bool IsUnitLoss(const TraceRecord &record)
{
    if (record.direction != TraceRecord::Direction::Verdict)
        return false;
    // A typed kind decides alone: a Finished verdict whose note happens to contain "Lost " is no
    // loss.
    if (record.verdict != TraceRecord::VerdictKind::Unknown)
        return record.verdict == TraceRecord::VerdictKind::PortLost;
    return record.note.contains("Lost ");
}
