#include "runner/resulttable.h"

#include "runner/stepdetail.h"

namespace {

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
}

QString padded(const QString &text, qsizetype width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

} // namespace

QString resultTable(const RunRecord &run)
{
    qsizetype unitWidth = 4;
    for (const UnitRecord &unit : run.units)
        unitWidth = qMax(unitWidth, unit.name.size());
    qsizetype stepWidth = 4;
    for (const QString &title : run.stepTitles)
        stepWidth = qMax(stepWidth, title.size());
    stepWidth = qMin<qsizetype>(stepWidth, 48);

    QString text;
    const auto row = [&](const QString &unit, const QString &step, const QString &result, const QString &time) {
        text += padded(unit, unitWidth) + QStringLiteral("  ") + padded(step, stepWidth) + QStringLiteral("  ")
            + padded(result, 7) + QStringLiteral("  ") + time;
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QLatin1Char('\n');
    };
    row(QStringLiteral("UNIT"), QStringLiteral("STEP"), QStringLiteral("RESULT"), QStringLiteral("TIME"));

    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const UnitRecord &unit : run.units) {
        if (!unit.openError.isEmpty()) {
            row(unit.name, QStringLiteral("port open"), QStringLiteral("FAIL"), QString());
            text += QStringLiteral("    ") + unit.openError + QLatin1Char('\n');
        }
        // Steps skipped for one reason after another are shown once, with it.
        QString skippedReason;
        int skippedInRow = 0;
        const auto flushSkipped = [&] {
            if (skippedInRow > 1)
                text += QStringLiteral("    ... %1 steps skipped: %2\n").arg(skippedInRow).arg(skippedReason);
            skippedInRow = 0;
        };
        for (qsizetype i = 0; i < unit.steps.size(); ++i) {
            const StepRecord &step = unit.steps.at(i);
            const QString title = run.stepTitles.value(i);
            switch (step.status) {
            case StepRecord::Status::Passed:
                ++passed;
                break;
            case StepRecord::Status::Failed:
                ++failed;
                break;
            case StepRecord::Status::Skipped:
                ++skipped;
                break;
            }
            if (step.status == StepRecord::Status::Skipped) {
                const QString reason = step.problems.value(0);
                if (skippedInRow > 0 && reason == skippedReason) {
                    ++skippedInRow;
                    continue;
                }
                flushSkipped();
                skippedReason = reason;
                skippedInRow = 1;
                row(unit.name, title, QStringLiteral("skipped"), reason);
                continue;
            }
            flushSkipped();
            const bool fail = step.status == StepRecord::Status::Failed;
            row(unit.name, title, fail ? QStringLiteral("FAIL") : QStringLiteral("pass"), seconds(step.durationMs));
            if (fail) {
                for (const QString &line : stepDetail(step, unit.framing))
                    text += QStringLiteral("    ") + line + QLatin1Char('\n');
            }
        }
        flushSkipped();
    }

    int unitsPassed = 0;
    for (const UnitRecord &unit : run.units)
        unitsPassed += unit.passed() ? 1 : 0;
    text += QStringLiteral("\n%1 of %2 units passed; %3 steps passed, %4 failed, %5 skipped; %6%7\n")
                .arg(unitsPassed)
                .arg(run.units.size())
                .arg(passed)
                .arg(failed)
                .arg(skipped)
                .arg(seconds(run.durationMs))
                .arg(run.interrupted ? QStringLiteral(" (interrupted)") : QString());
    return text;
}
