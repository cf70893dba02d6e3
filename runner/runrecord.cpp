#include "runner/runrecord.h"

#include <algorithm>

int UnitRecord::count(StepRecord::Status status) const
{
    return int(std::count_if(steps.begin(), steps.end(),
                             [status](const StepRecord &step) { return step.status == status; }));
}

bool UnitRecord::passed() const
{
    return openError.isEmpty() && count(StepRecord::Status::Passed) == steps.size();
}

bool RunRecord::passed() const
{
    return !interrupted && std::all_of(units.begin(), units.end(), [](const UnitRecord &unit) { return unit.passed(); });
}

QString statusName(StepRecord::Status status)
{
    switch (status) {
    case StepRecord::Status::Passed:
        return QStringLiteral("pass");
    case StepRecord::Status::Failed:
        return QStringLiteral("fail");
    case StepRecord::Status::Skipped:
        break;
    }
    return QStringLiteral("skipped");
}
