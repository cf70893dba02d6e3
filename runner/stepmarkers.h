#pragma once

// A step's markers in the unit's trace (monitor/stepmarker.h): where it began,
// and where it ended with its result, in the words of the JSON report, so
// that the trace and the reports name a step and its end alike.

#include "monitor/stepmarker.h"
#include "runner/runrecord.h"

#include <QString>

StepMarker stepStartMarker(const QString &title, qint64 ordinal);
StepMarker stepEndMarker(const StepRecord &step);
