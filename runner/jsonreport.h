#pragma once

// A run as a JSON summary, for scripts:
//   {"sequence", "name", "result": "pass"|"fail"|"rig-problem"|"interrupted",
//    "exit_status", "started", "duration_s", "steps_per_unit",
//    "units": [{"name", "device", "result": "pass"|"fail"|"rig-problem"|"interrupted",
//    "open_error", "lost", "passed", "failed", "skipped", "duration_s",
//    "steps": [{"title", "result", "kind", "count", "outcome", "missed",
//               "started", "duration_s", "message_line", "problems": [...],
//               "response", "data", "boxes": [...], "last_events": [...]}]}]}
// Counts are of steps (a unit's failures include a port that did not open
// and a unit lost); a step that did not run has no outcome; "last_events" is
// given for failures; the rest of the steps that a stop or an interruption
// left is one entry of kind "not-run" with its count.

#include "runner/runrecord.h"

#include <QByteArray>

class QIODevice;

// One step's object, as the unit's spill keeps it.
QByteArray jsonStep(const StepRecord &step);
// exitStatus: the status the run ends with, as the summary states it.
bool writeJson(const RunRecord &run, int exitStatus, QIODevice *out, QString *error);
QByteArray jsonSummary(const RunRecord &run, int exitStatus = 0);
