#pragma once

// A run as a JSON summary, for scripts:
//   {"sequence", "name", "result": "pass"|"fail"|"interrupted", "started",
//    "duration_s", "units": [{"name", "device", "result", "open_error",
//    "lost", "passed", "failed", "skipped", "duration_s",
//    "steps": [{"title", "result", "outcome", "duration_s", "message_line",
//               "problems": [...], "response", "data", "boxes": [...],
//               "last_events": [...]}]}]}
// A step that did not run has no outcome; "last_events" is given for failures.

#include "runner/runrecord.h"

#include <QByteArray>

QByteArray jsonSummary(const RunRecord &run);
