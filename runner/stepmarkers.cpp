#include "runner/stepmarkers.h"

StepMarker stepStartMarker(const QString &title, qint64 ordinal)
{
    StepMarker marker;
    marker.phase = StepMarker::Phase::Start;
    marker.title = title;
    marker.ordinal = ordinal;
    return marker;
}

StepMarker stepEndMarker(const StepRecord &step)
{
    StepMarker marker;
    marker.phase = StepMarker::Phase::End;
    marker.title = step.title;
    marker.ordinal = step.ordinal;
    marker.result = statusName(step.status);
    // As the report: a step whose command never went out has no outcome.
    if (step.ran)
        marker.outcome = outcomeName(step.outcome);
    marker.missed = step.missed;
    marker.problems = step.problems;
    return marker;
}
