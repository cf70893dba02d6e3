#pragma once

// One entry of a session's trace: a block that went to the unit or came from
// it, the verdict of a step, or where a step of an unattended run began or
// ended, with when it happened and what it meant. The trace keeps every entry
// of the session; the monitor pane is only a bounded view of it.

#include "monitor/stepmarker.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

struct TraceRecord {
    enum class Direction {
        Sent,     // a block to the unit
        Received, // a block from the unit
        Verdict,  // how a step ended; no bytes
        Step,     // a step of a run began or ended (marker); no bytes, never a block
    };

    qint64 timeMs = 0;   // the engine's monotonic clock
    int clockMs = -1;    // the time of day, ms since midnight; -1 when not known
    Direction direction = Direction::Sent;
    QByteArray bytes;    // the whole block, however long
    QByteArray note;     // in words; several lines separated by LF
    // Verdict: the unmarked line that the monitor shows for it whatever its
    // view options ("   <BCC Error>", "Port lost: ..."); empty for most.
    QByteArray line;
    // Step: which step and how it ended. Shared, so that the records of
    // blocks, nearly all of them, carry one pointer for it.
    std::shared_ptr<const StepMarker> step;

    // Verdict: what kind it is, typed; Unknown in a trace written before
    // verdicts carried it.
    enum class VerdictKind { Unknown, Checked, NoAnswer, BccError, Finished, PortLost };
    VerdictKind verdict = VerdictKind::Unknown;
    // Verdict that ended a command or a data frame's check: its outcome by
    // the name a sequence file gives it ("ok", "no-response", "lost" ...).
    QByteArray outcome;
    // Verdict: it ended a failed step, a wait without an answer or a failed
    // block check; the monitor marks its line.
    bool failed = false;

    bool operator==(const TraceRecord &other) const
    {
        return timeMs == other.timeMs && clockMs == other.clockMs && direction == other.direction
            && bytes == other.bytes && note == other.note && line == other.line
            && (step == other.step || (step && other.step && *step == *other.step)) && verdict == other.verdict
            && outcome == other.outcome && failed == other.failed;
    }
    bool operator!=(const TraceRecord &other) const { return !(*this == other); }
};
