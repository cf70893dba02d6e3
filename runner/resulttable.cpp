#include "runner/resulttable.h"

#include "runner/stepdetail.h"

#include "core/terminaltext.h"

namespace {

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
}

QString padded(const QString &text, qsizetype width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

QString resultWord(const StepRecord &step)
{
    if (step.kind == StepRecord::Kind::OpenError || step.kind == StepRecord::Kind::Lost)
        return QStringLiteral("ERROR");
    switch (step.status) {
    case StepRecord::Status::Passed:
        return step.flaky() ? QStringLiteral("flaky") : QStringLiteral("pass");
    case StepRecord::Status::Failed:
        return QStringLiteral("FAIL");
    case StepRecord::Status::Skipped:
        break;
    }
    return QStringLiteral("skipped");
}

} // namespace

QString resultTable(const RunRecord &run)
{
    qsizetype unitWidth = 4;
    qsizetype stepWidth = 4;
    for (const UnitRecord &unit : run.units) {
        unitWidth = qMax(unitWidth, TerminalText::shown(unit.name).size());
        for (const StepRecord &step : unit.steps)
            stepWidth = qMax(stepWidth, TerminalText::shown(step.title).size());
    }
    stepWidth = qMin<qsizetype>(stepWidth, 48);

    QString text;
    const auto row = [&](const QString &unit, const QString &step, const QString &result, const QString &time) {
        // Names, titles and problems come from the sequence and the system.
        text += padded(TerminalText::shown(unit), unitWidth) + QStringLiteral("  ")
            + padded(TerminalText::shown(step), stepWidth) + QStringLiteral("  ") + padded(result, 7)
            + QStringLiteral("  ") + TerminalText::shown(time);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QLatin1Char('\n');
    };
    row(QStringLiteral("UNIT"), QStringLiteral("STEP"), QStringLiteral("RESULT"), QStringLiteral("TIME"));

    qint64 passed = 0;
    qint64 failed = 0;
    qint64 skipped = 0;
    qint64 flaky = 0;
    int unitsPassed = 0;
    int rigProblems = 0;
    for (const UnitRecord &unit : run.units) {
        passed += unit.passedSteps;
        failed += unit.failedSteps;
        skipped += unit.skippedSteps;
        flaky += unit.flakySteps;
        unitsPassed += unit.passed() ? 1 : 0;
        rigProblems += unit.rigProblem() ? 1 : 0;
        for (const StepRecord &step : unit.steps) {
            const bool listedAlone = step.status == StepRecord::Status::Skipped || step.kind != StepRecord::Kind::Step;
            row(unit.name, step.title, resultWord(step), listedAlone ? step.problems.value(0) : seconds(step.durationMs));
            if (step.status == StepRecord::Status::Failed && step.kind == StepRecord::Kind::Step) {
                for (const QString &line : stepDetail(step, unit.framing))
                    text += QStringLiteral("    ") + TerminalText::shown(line) + QLatin1Char('\n');
            } else if (step.flaky()) {
                // Passed on a retry: how each attempt before it failed.
                for (qsizetype i = 0; i + 1 < step.attempts.size(); ++i)
                    text += QStringLiteral("    attempt %1 failed: %2\n")
                                .arg(i + 1)
                                .arg(TerminalText::shown(step.attempts.at(i).problem));
            }
        }
        // A long run lists its failures; the passes are counted.
        if (unit.unlistedPassed > 0 || unit.unlistedFailed > 0)
            text += QStringLiteral("%1  ... %2 more steps passed and %3 more failed or skipped, not listed\n")
                        .arg(padded(TerminalText::shown(unit.name), unitWidth))
                        .arg(unit.unlistedPassed)
                        .arg(unit.unlistedFailed);
    }

    text += QStringLiteral("\n%1 of %2 units passed; %3 steps passed%4, %5 failed, %6 skipped; %7%8%9\n")
                .arg(unitsPassed)
                .arg(run.units.size())
                .arg(passed)
                .arg(flaky > 0 ? QStringLiteral(" (%1 flaky: passed on a retry)").arg(flaky) : QString())
                .arg(failed)
                .arg(skipped)
                .arg(seconds(run.durationMs))
                .arg(rigProblems > 0 ? QStringLiteral("; %1 with a rig problem (port or unit lost)").arg(rigProblems)
                                     : QString())
                .arg(run.interrupted ? QStringLiteral(" (interrupted)") : QString());
    return text;
}
