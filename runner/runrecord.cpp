#include "runner/runrecord.h"

#include "runner/rundigest.h"

#include <algorithm>

void UnitRecord::add(const StepRecord &step)
{
    if (digest)
        digest->add(step);
    ++testcases;
    switch (step.status) {
    case StepRecord::Status::Passed:
        passedSteps += step.count;
        flakySteps += step.flaky() ? 1 : 0;
        break;
    case StepRecord::Status::Failed:
        failedSteps += step.count;
        if (step.kind == StepRecord::Kind::OpenError || step.kind == StepRecord::Kind::Lost)
            ++errors;
        else
            ++failedCases;
        break;
    case StepRecord::Status::Skipped:
        skippedSteps += step.count;
        ++skippedCases;
        break;
    }

    const bool listAll = passedSteps + failedSteps + skippedSteps <= ListedSteps;
    // A pass on a retry is listed as a failure is: it failed once.
    if (!listAll && step.status == StepRecord::Status::Passed && !step.flaky()) {
        ++unlistedPassed;
        return;
    }
    if (!listAll && steps.size() >= ListedSteps + KeptFailures) {
        // The oldest of the latest failures gives way: the first ones stay.
        const qsizetype firstOfLatest = ListedSteps + KeptFailures / 2;
        steps.removeAt(firstOfLatest);
        latestFrom = firstOfLatest;
        ++unlistedFailed;
    }
    StepRecord kept = step;
    // Past the first steps, a failure keeps only the blocks that the reports quote.
    if (!listAll && kept.records.size() > DetailBlocks)
        kept.records.remove(0, kept.records.size() - DetailBlocks);
    // What is kept holds its own bytes, never a share of a larger buffer.
    for (TraceRecord &record : kept.records)
        record.bytes = QByteArray(record.bytes.constData(), record.bytes.size());
    kept.records.squeeze();
    steps.append(kept);
}

bool UnitRecord::passed() const
{
    return failedSteps == 0 && skippedSteps == 0 && errors == 0;
}

bool RunRecord::passed() const
{
    // A run without units passes unless interrupted, as all_of is true for an empty list.
    return !interrupted && std::all_of(units.begin(), units.end(), [](const UnitRecord &unit) { return unit.passed(); });
}

bool RunRecord::rigProblem() const
{
    return std::any_of(units.begin(), units.end(), [](const UnitRecord &unit) { return unit.rigProblem(); });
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
