#pragma once

// Where a step of an unattended run (cardtool run) began and where it ended,
// with how it ended, as a record of its own between the blocks of the trace,
// so that whoever reads a trace sees which blocks belong to which step. The
// names are those of the run's JSON report: the step's "title", its place in
// run order, its "result", "outcome", "missed" and "problems".
//
// In the file a marker is a verdict without bytes that also has "step":
//
//   {"time":1210,"direction":"verdict","bytes":"","step":"start","title":"3 Read (2/10)","ordinal":3}
//   {"time":1390,"direction":"verdict","bytes":"","step":"end","title":"3 Read (2/10)","ordinal":3,
//    "result":"fail","outcome":"nak","missed":"nak","problems":["expected ok, got nak"]}
//
// so that a reader that knows no markers passes over it as it passes over
// every verdict: nothing to show, to replay or to compare.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct StepMarker {
    enum class Phase { Start, End };

    Phase phase = Phase::Start;
    QString title;        // "3 Read (2/10)", as the reports name the step
    qint64 ordinal = 0;   // the step's place in run order, from 1
    // How the step ended; the end's only.
    QString result;       // "pass", "fail", "skipped"
    QString outcome;      // "ok", "nak", ...; empty when its command never went out
    QString missed;       // what missed, as the report says it ("nak", "response"); empty when nothing did
    QStringList problems; // how it missed, or why it was skipped

    bool operator==(const StepMarker &other) const
    {
        return phase == other.phase && title == other.title && ordinal == other.ordinal && result == other.result
            && outcome == other.outcome && missed == other.missed && problems == other.problems;
    }
    bool operator!=(const StepMarker &other) const { return !(*this == other); }
};

// The marker's own keys, from ",\"step\":" on, for the end of its record's line.
QByteArray StepMarkerJson(const StepMarker &marker);
// True when a record's object is a step marker (it has "step").
bool IsStepMarkerObject(const QJsonObject &object);
// Reads the marker's keys of a record's object; on a fault false, and what
// is wrong in *whatIsWrong ("\"step\" is not one of start, end").
bool ParseStepMarker(const QJsonObject &object, StepMarker *marker, QString *whatIsWrong);

// The marker's line of its own in a monitor that shows a trace again:
//   ---- step 3 Read (2/10) started ----
//   ---- step 3 Read (2/10) ended: fail (nak) ----
QByteArray StepMarkerLine(const StepMarker &marker);
