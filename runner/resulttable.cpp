/*
 * Builds the closing report of a run as one string: a table of steps, a table of statistics for
 * repeated steps, and a line of totals. The first pass over the units measures the columns; the
 * second adds up the counters, writes the rows with their failure details and merges each unit's
 * statistics. Text that comes from the sequence or the system goes through TerminalText::shown()
 * both when it is measured and when it is written, so that widths and contents agree.
 */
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
    // The kind comes before the status: a port that did not open or a lost unit reads ERROR,
    // whatever status its record carries.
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

// Per step of the file, over every unit and round: for a step that ran more
// than once somewhere, how it fared.
QString stepStatsTable(const StepStats &stats)
{
    bool repeated = false;
    // 4 is the length of the heading "STEP", the least the column can be.
    qsizetype width = 4;
    for (const StepTimes &times : stats.steps()) {
        repeated = repeated || times.runs > 1;
        width = qMax(width, times.place.size() + 1 + TerminalText::shown(times.name).size());
    }
    // When no step ran more than once, rates and medians would only repeat the table above, so
    // there is no second table.
    if (!repeated)
        return QString();
    // The cap limits the padding, not the text: a longer name is printed whole and pushes its own
    // row's columns to the right.
    width = qMin<qsizetype>(width, 48);
    QString text = QStringLiteral("\n") + padded(QStringLiteral("STEP"), width)
        + QStringLiteral("  %1  %2  %3  %4  %5\n")
              .arg(QStringLiteral("RUNS"), 9)
              .arg(QStringLiteral("FAILED"), 9)
              .arg(QStringLiteral("RATE"), 7)
              .arg(QStringLiteral("MEDIAN"), 9)
              .arg(QStringLiteral("SLOWEST"), 9);
    for (const StepTimes &times : stats.steps()) {
        // A small rate gets three decimals so that it does not read as zero: 2 failures in 5000
        // runs are 0.04, shown as "0.040 %". From 0.1 up one decimal does: 1 in 8 is "12.5 %".
        const double rate = times.runs > 0 ? 100.0 * double(times.failures) / double(times.runs) : 0.0;
        // The name is joined outside the arg() chain, so a "%1" within it stays plain text.
        text += padded(times.place + QLatin1Char(' ') + TerminalText::shown(times.name), width)
            + QStringLiteral("  %1  %2  %3  %4  %5\n")
                  .arg(times.runs, 9)
                  .arg(times.failures, 9)
                  .arg(QStringLiteral("%1 %").arg(rate, 0, 'f', rate > 0 && rate < 0.1 ? 3 : 1), 7)
                  .arg(seconds(times.medianMs()), 9)
                  .arg(seconds(times.slowestMs), 9);
    }
    return text;
}

} // namespace

QString resultTable(const RunRecord &run, bool failuresOnly)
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
    // Writes one row. Every cell but the last is padded, and the loop then takes off trailing
    // blanks; it stops at the previous row's newline at the latest.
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
    StepStats stats;
    bool listedAny = false;
    int unitsPassed = 0;
    int rigProblems = 0;
    for (const UnitRecord &unit : run.units) {
        // The totals come from the unit's own counters, not from unit.steps, which can leave steps
        // out in a long run.
        passed += unit.passedSteps;
        failed += unit.failedSteps;
        skipped += unit.skippedSteps;
        flaky += unit.flakySteps;
        unitsPassed += unit.passed() ? 1 : 0;
        rigProblems += unit.rigProblem() ? 1 : 0;
        for (qsizetype i = 0; i < unit.steps.size(); ++i) {
            const StepRecord &step = unit.steps.at(i);
            // Quiet still lists failed, skipped and flaky steps.
            if (failuresOnly && step.status == StepRecord::Status::Passed && !step.flaky())
                continue;
            listedAny = true;
            // At index latestFrom the list jumps from the first failures to the latest, so the
            // line about the gap goes just before that step's row.
            if (i == unit.latestFrom)
                text += QStringLiteral("%1  ... %2 failed or skipped between the first and the latest, not listed\n")
                            .arg(padded(TerminalText::shown(unit.name), unitWidth))
                            .arg(unit.unlistedFailed);
            // These records have a reason to show rather than a duration, so their first problem
            // takes the TIME column. Without a problem the cell is empty and the row ends at the
            // result.
            const bool listedAlone = step.status == StepRecord::Status::Skipped || step.kind != StepRecord::Kind::Step;
            row(unit.name, step.title, resultWord(step), listedAlone ? step.problems.value(0) : seconds(step.durationMs));
            // A failed step gets its full detail. A flaky one gets a line for each attempt but the
            // last, which passed: with three attempts, 1 and 2 are listed.
            if (step.status == StepRecord::Status::Failed && step.kind == StepRecord::Kind::Step) {
                for (const QString &line : stepDetail(step))
                    text += QStringLiteral("    ") + TerminalText::shown(line) + QLatin1Char('\n');
            } else if (step.flaky()) {
                // Passed on a retry: how each attempt before it failed.
                for (qsizetype a = 0; a + 1 < step.attempts.size(); ++a)
                    text += QStringLiteral("    attempt %1 failed: %2\n")
                                .arg(a + 1)
                                .arg(TerminalText::shown(step.attempts.at(a).problem));
            }
        }
        // A long run lists its failures; the passes are counted.
        if (unit.unlistedPassed > 0 && !failuresOnly)
            text += QStringLiteral("%1  ... %2 more steps passed, not listed\n")
                        .arg(padded(TerminalText::shown(unit.name), unitWidth))
                        .arg(unit.unlistedPassed);
        // Merged whole, outside the loop over the listed steps, so quiet or unlisted passes still
        // count in the rates.
        stats.merge(unit.stats);
    }
    // Quiet, a run with nothing to list shows no empty table.
    if (failuresOnly && !listedAny)
        text.clear();
    // Added after the clearing above: a quiet run with nothing to list still shows the statistics
    // of repeated steps.
    text += stepStatsTable(stats);

    // arg() fills the lowest number left, so the values must stand in the order of %1 to %9; an
    // optional part passes an empty string to keep its place.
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
