/*
 * Builds the HTML page of a run from its RunRecord. htmlReport joins the sections in order: a
 * summary, a table of units, a table of steps, histograms by command and the failures. The last
 * four draw on each unit's digest; a unit without one keeps its row in the table of units and is
 * passed over in the rest. Steps and commands are merged across units before they are drawn, by
 * title and by name, while failures stay with their unit. The helpers return HTML that is joined
 * as it is, so text is escaped where a piece is made.
 */
#include "runner/htmlreport.h"

#include "report/html.h"
#include "report/palette.h"
#include "report/sequencediagram.h"
#include "monitor/tracetext.h"
#include "report/svgcharts.h"
#include "runner/rundigest.h"
#include "runner/stepdetail.h"

#include <QMap>

#include <algorithm>
#include <map>

namespace {

QByteArray cell(const QString &text, bool number = false)
{
    return QByteArray(number ? "<td class=\"n\">" : "<td>") + Html::escape(text) + "</td>";
}

QByteArray cell(qint64 value)
{
    return cell(QString::number(value), true);
}

QString ms(double value)
{
    return Html::duration(qint64(value + 0.5));
}

// The first case that holds wins: a unit with a rig problem that was also interrupted reads
// rig-problem, and pass or fail is said only of a unit with neither.
QString unitResult(const UnitRecord &unit)
{
    if (unit.rigProblem())
        return QStringLiteral("rig-problem");
    if (unit.interrupted)
        return QStringLiteral("interrupted");
    return unit.passed() ? QStringLiteral("pass") : QStringLiteral("fail");
}

// Anything but pass gets the cross and the class bad, interrupted and rig-problem included. The
// nowrap keeps the mark on the same line as its word.
QByteArray resultSpan(const QString &result)
{
    const bool good = result == QLatin1String("pass");
    return QByteArray("<span class=\"") + (good ? "ok" : "bad") + "\" style=\"white-space:nowrap\">" + (good ? "✓ " : "✕ ") + Html::escape(result)
           + "</span>";
}

// The steps of every unit taken together, in the order they first ran.
struct StepTotals {
    QString title;
    qint64 runs = 0;
    qint64 failures = 0;
    qint64 flaky = 0;
    DurationStats times;
    // Bins of 100 ms reach 240 * 100 ms = 24 s before they first widen; a longer run doubles the
    // width as often as it needs.
    TimeBins<DurationBin> overRun{100};
};

// The two may have bins of different widths, so a bin is not matched by its index but filed under
// the time it starts at: bin 3 of a 400 ms series starts at 1200 ms and goes to bin 12 of a 100 ms
// one. at() widens the target when that time lies past its last bin. A bin is moved whole, so
// times are kept only to within its width.
void mergeBins(TimeBins<DurationBin> *into, const TimeBins<DurationBin> &from)
{
    for (int i = 0; i < from.used(); ++i) {
        if (!from.bin(i).empty())
            into->at(qint64(i) * from.widthMs()).merge(from.bin(i));
    }
}

QByteArray summary(const RunRecord &run, int exitStatus)
{
    qint64 passed = 0, failed = 0, flaky = 0, skipped = 0;
    for (const UnitRecord &unit : run.units) {
        passed += unit.passedSteps;
        failed += unit.failedSteps;
        flaky += unit.flakySteps;
        skipped += unit.skippedSteps;
    }
    // The same order as for a unit: a rig problem hides an interruption, and both hide pass or
    // fail. The exit status is handed in and shown beside the result, not derived from it.
    const QString result = run.rigProblem()  ? QStringLiteral("rig-problem")
                           : run.interrupted ? QStringLiteral("interrupted")
                           : run.passed()    ? QStringLiteral("pass")
                                             : QStringLiteral("fail");
    QByteArray html = "<table class=\"summary\">\n";
    // The name is escaped here but the value goes in as markup, since the result is a span; a
    // caller with plain text must escape it first.
    const auto row = [&](const QString &name, const QByteArray &value, const char *id) {
        html += "<tr><th>" + Html::escape(name) + "</th><td id=\"" + id + "\">" + value + "</td></tr>\n";
    };
    row(QStringLiteral("Result"), resultSpan(result), "result");
    row(QStringLiteral("Exit status"),
        QByteArray::number(exitStatus) + " — " + Html::escape(exitStatusMeaning(exitStatus)), "exit-status");
    row(QStringLiteral("Units"), QByteArray::number(run.units.size()), "units");
    row(QStringLiteral("Steps per unit"), QByteArray::number(run.stepCount), "steps-per-unit");
    row(QStringLiteral("Passed"), QByteArray::number(passed), "passed");
    row(QStringLiteral("Failed"), QByteArray::number(failed), "failed");
    row(QStringLiteral("Flaky (passed on a retry)"), QByteArray::number(flaky), "flaky");
    row(QStringLiteral("Skipped"), QByteArray::number(skipped), "skipped");
    row(QStringLiteral("Started"), Html::escape(run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), "started");
    row(QStringLiteral("Duration"), Html::escape(Html::duration(run.durationMs)), "duration");
    html += "</table>\n";
    return html;
}

QByteArray unitStrips(const RunRecord &run)
{
    QByteArray html = "<h2 id=\"timeline\">Units over time</h2>\n";
    html += "<p class=\"legend\"><span><b style=\"color:" + QByteArray(Palette::Pass) + "\">█</b> passed</span>"
            "<span><b style=\"color:" + Palette::Flaky + "\">█</b> flaky (passed on a retry)</span>"
            "<span><b style=\"color:" + Palette::Fail + "\">▨</b> failed (hatched)</span>"
            "<span><b style=\"color:" + Palette::Skipped + "\">▢</b> skipped</span>"
            "<span><b style=\"color:" + Palette::Lost + "\">│</b> unit lost</span>"
            "<span><b>┆</b> interrupted</span></p>\n"
            "<p class=\"muted\">Each column: the steps of its stretch of time, the hatched part its failures; "
            "its tip gives the time and counts.</p>\n";
    html += "<table class=\"units\">\n<tr><th>Unit</th><th>Result</th><th class=\"n\">Passed</th><th class=\"n\">Failed</th>"
            "<th class=\"n\">Flaky</th><th class=\"n\">Skipped</th><th>Steps over time</th></tr>\n";
    for (const UnitRecord &unit : run.units) {
        html += "<tr class=\"unit\" data-unit=\"" + Html::escape(unit.name) + "\" data-passed=\""
                + QByteArray::number(unit.passedSteps) + "\" data-failed=\"" + QByteArray::number(unit.failedSteps)
                + "\" data-skipped=\"" + QByteArray::number(unit.skippedSteps) + "\" data-flaky=\""
                + QByteArray::number(unit.flakySteps) + "\"><td><b>" + Html::escape(unit.name)
                + "</b><br><span class=\"mono muted\">" + Html::escape(unit.device) + "</span>";
        if (!unit.openError.isEmpty())
            html += "<br><span class=\"bad\">port did not open: " + Html::escape(unit.openError) + "</span>";
        if (!unit.lost.isEmpty())
            html += "<br><span class=\"bad\">lost: " + Html::escape(unit.lost) + "</span>";
        html += "</td><td>" + resultSpan(unitResult(unit)) + "</td>" + cell(unit.passedSteps) + cell(unit.failedSteps)
                + cell(unit.flakySteps) + cell(unit.skippedSteps) + "<td>";
        // Each strip is given the run's length, not the unit's own, so that the strips of the
        // table share one scale. A unit that has no digest gets an empty cell, which keeps the
        // row's columns in place.
        if (unit.digest)
            html += SvgCharts::resultStrip(unit.digest->results(), run.durationMs, unit.started,
                                           QStringLiteral("The steps of %1 over time").arg(unit.name));
        html += "</td></tr>\n";
    }
    html += "</table>\n";
    return html;
}

QByteArray stepTable(const RunRecord &run)
{
    std::vector<StepTotals> totals;
    // Holds positions in totals, not pointers, because push_back may move the elements. The vector
    // keeps the steps in the order they were first met, which the map, sorted by title, would
    // lose.
    QMap<QString, size_t> index;
    for (const UnitRecord &unit : run.units) {
        if (!unit.digest)
            continue;
        // The title alone is the key, so steps of the same title share a row, also within one
        // unit.
        for (const StepDigest &step : unit.digest->steps()) {
            auto found = index.constFind(step.title);
            if (found == index.constEnd()) {
                found = index.insert(step.title, totals.size());
                totals.push_back(StepTotals());
                totals.back().title = step.title;
            }
            // Taken only after the push_back, which could leave an earlier reference dangling.
            StepTotals &total = totals[found.value()];
            total.runs += step.runs;
            total.failures += step.failures;
            total.flaky += step.flaky;
            // Merging the times lets the median and p95 be taken over the runs of all units
            // together; medians of single units could not be combined into one.
            total.times.merge(step.times);
            mergeBins(&total.overRun, step.overRun);
        }
    }
    QByteArray html = "<h2 id=\"steps\">Steps</h2>\n";
    if (totals.empty())
        return html + "<p>No step ran.</p>\n";
    html += "<table class=\"steps\">\n<tr><th>Step</th><th class=\"n\">Runs</th><th class=\"n\">Failures</th>"
            "<th class=\"n\">Failure rate</th><th class=\"n\">Flaky</th><th class=\"n\">Median</th><th class=\"n\">p95</th>"
            "<th class=\"n\">Max</th><th>Time over the run</th></tr>\n";
    bool approximate = false;
    for (const StepTotals &step : totals) {
        const QString mark = step.times.exact() ? QString() : QStringLiteral("≈ ");
        approximate = approximate || !step.times.exact();
        html += "<tr class=\"step\" data-step=\"" + Html::escape(step.title) + "\" data-runs=\"" + QByteArray::number(step.runs)
                + "\" data-failures=\"" + QByteArray::number(step.failures) + "\">" + cell(step.title) + cell(step.runs)
                + cell(step.failures) + cell(Html::percent(step.failures, step.runs), true) + cell(step.flaky)
                + cell(mark + ms(step.times.quantile(0.5)), true) + cell(mark + ms(step.times.quantile(0.95)), true)
                + cell(Html::duration(step.times.maxMs()), true) + "<td>"
                + SvgCharts::durationPlot(step.overRun, run.durationMs, QStringLiteral("The time of %1 over the run").arg(step.title))
                + "</td></tr>\n";
    }
    html += "</table>\n";
    if (approximate)
        html += "<p class=\"muted\">≈: past 2000 runs a step's median and p95 come from buckets 2 % wide.</p>\n";
    return html;
}

QByteArray commandHistograms(const RunRecord &run)
{
    // Sorted by name, so the histograms come out in the order of the command names, whichever unit
    // ran them first. operator[] makes an empty total when a command is first met.
    std::map<QString, CommandDigest> commands;
    for (const UnitRecord &unit : run.units) {
        if (!unit.digest)
            continue;
        for (const CommandDigest &command : unit.digest->commands()) {
            CommandDigest &total = commands[command.command];
            total.command = command.command;
            total.exchanges += command.exchanges;
            total.roundTrips.merge(command.roundTrips);
            // Bars can be added one to one because RatioBounds belongs to the class: bar i covers
            // the same ratios in each digest.
            for (size_t i = 0; i < total.ratioCounts.size(); ++i)
                total.ratioCounts[i] += command.ratioCounts[i];
        }
    }
    QByteArray html = "<h2 id=\"round-trips\">Round trips by command</h2>\n";
    if (commands.empty())
        return html + "<p>No exchange passed.</p>\n";
    html += "<p class=\"muted\">Each passing exchange, from its first block to its last, over the least time the protocol "
            "allows for the same blocks (every character its time on the line, every block of the unit its CharWait of quiet). "
            "1.00 is the bound.</p>\n<div class=\"histograms\">\n";
    for (const auto &[name, command] : commands) {
        QList<SvgCharts::Bar> bars;
        // Trails one bar behind, so that a bar past the last bound can name that bound. With
        // bounds of, say, 1.5 and 3 the labels are <1.50, <3.00 and ≥3.
        double lower = 0;
        for (size_t i = 0; i < command.ratioCounts.size(); ++i) {
            SvgCharts::Bar bar;
            bar.label = i < CommandDigest::RatioBounds.size()
                            ? QStringLiteral("<%1").arg(CommandDigest::RatioBounds[i], 0, 'f', 2)
                            : QStringLiteral("≥%1").arg(lower, 0, 'f', 0);
            if (i < CommandDigest::RatioBounds.size())
                lower = CommandDigest::RatioBounds[i];
            bar.count = command.ratioCounts[i];
            bars.append(bar);
        }
        html += "<figure class=\"command\" data-command=\"" + Html::escape(name) + "\" data-exchanges=\""
                + QByteArray::number(command.exchanges) + "\">"
                + SvgCharts::histogram(bars, name, QStringLiteral("round trip ÷ protocol bound"), QStringLiteral("exchanges"))
                + "<figcaption>" + Html::escape(QStringLiteral("%1: %2 exchanges, median %3, max %4")
                                                    .arg(name)
                                                    .arg(command.exchanges)
                                                    .arg(ms(command.roundTrips.quantile(0.5)), Html::duration(command.roundTrips.maxMs())))
                + "</figcaption></figure>\n";
    }
    html += "</div>\n";
    return html;
}

// Takes two passes, since the last block is known only after all records are seen. With sent,
// received and verdict, lastBlock is 1 and the received block is marked as failing; with a verdict
// alone it stays -1 and the last record is marked instead.
QByteArray failureDiagram(const StepRecord &step)
{
    using Direction = TraceRecord::Direction;
    const auto isBlock = [](const TraceRecord &record) {
        return record.direction == Direction::Sent || record.direction == Direction::Received;
    };
    // The step failed at its last block, or at its verdict when no block came.
    qsizetype lastBlock = -1;
    for (qsizetype i = 0; i < step.records.size(); ++i) {
        if (isBlock(step.records.at(i)))
            lastBlock = i;
    }
    SequenceDiagram diagram;
    for (qsizetype i = 0; i < step.records.size(); ++i) {
        const TraceRecord &record = step.records.at(i);
        DiagramEntry entry;
        entry.timeMs = record.timeMs;
        // Whatever is not a block goes in as a verdict, step markers included.
        entry.kind = record.direction == Direction::Sent       ? DiagramEntry::Kind::Sent
                     : record.direction == Direction::Received ? DiagramEntry::Kind::Received
                                                               : DiagramEntry::Kind::Verdict;
        if (isBlock(record)) {
            entry.bytes = record.bytes;
            entry.note = RecordWords(record);
            entry.failing = i == lastBlock;
        } else {
            entry.text = RecordWords(record);
            entry.failing = lastBlock < 0 && i == step.records.size() - 1;
        }
        diagram.add(entry);
    }
    return diagram.svg(QStringLiteral("The exchange of %1").arg(step.title));
}

QByteArray failures(const RunRecord &run)
{
    QByteArray html = "<h2 id=\"failures\">Failures</h2>\n";
    bool any = false;
    for (const UnitRecord &unit : run.units) {
        // Units without a digest or without failures get no heading; when that holds for all of
        // them, any stays false and the section says that no step failed.
        if (!unit.digest || unit.digest->failuresSeen() == 0)
            continue;
        any = true;
        const QList<StepRecord> kept = unit.digest->keptFailures();
        html += "<h3 class=\"unit-failures\" data-unit=\"" + Html::escape(unit.name) + "\">" + Html::escape(unit.name) + ": "
                + QByteArray::number(unit.digest->failuresSeen()) + " failed";
        // The heading counts the failures seen, and the digest may keep fewer; the reader is then
        // told which ones are drawn.
        if (kept.size() < unit.digest->failuresSeen())
            html += QByteArray(", the first ") + QByteArray::number(UnitDigest::FirstFailures) + " and the latest "
                    + QByteArray::number(UnitDigest::LatestFailures) + " drawn";
        html += "</h3>\n";
        for (const StepRecord &step : kept) {
            html += "<details class=\"failure\" open><summary><b>" + Html::escape(step.title) + "</b> at "
                    + Html::escape(step.started.toString(QStringLiteral("HH:mm:ss.zzz")));
            if (step.ran)
                html += " — " + Html::escape(outcomeName(step.outcome));
            if (step.attempts.size() > 1)
                html += " — " + QByteArray::number(step.attempts.size()) + " attempts";
            html += "</summary>\n<ul>";
            for (const QString &problem : step.problems)
                html += "<li>" + Html::escape(problem) + "</li>";
            // A copy is changed, as replace() works in place and the record is const. Line breaks
            // become slashes, so a message of two lines, A and B, stays one list item and reads "A
            // / B".
            if (!step.messageLine.isEmpty())
                html += "<li>message line: " + Html::escape(QString(step.messageLine).replace(QLatin1String("\r\n"), QLatin1String(" / ")))
                        + "</li>";
            if (!step.note.isEmpty())
                html += "<li>" + Html::escape(step.note) + "</li>";
            for (const QString &box : step.boxes)
                html += "<li>message box: " + Html::escape(box) + "</li>";
            html += "</ul>\n";
            if (!step.records.isEmpty())
                html += failureDiagram(step);
            html += "</details>\n";
        }
    }
    if (!any)
        html += "<p class=\"ok\">✓ No step failed.</p>\n";
    return html;
}

} // namespace

QString exitStatusMeaning(int exitStatus)
{
    switch (exitStatus) {
    case 0:
        return QStringLiteral("every step passed");
    case 1:
        return QStringLiteral("a step failed");
    case 2:
        return QStringLiteral("the command line or the sequence file is wrong");
    case 3:
        return QStringLiteral("a rig problem: a port did not open, a unit was lost, or a report could not be written");
    default:
        break;
    }
    // By the shells' convention a program ended by a signal has the status 128 + signal: 130 is
    // signal 2, SIGINT. 128 itself names no signal and falls through to the plain number.
    if (exitStatus > 128)
        return QStringLiteral("interrupted by signal %1").arg(exitStatus - 128);
    return QStringLiteral("status %1").arg(exitStatus);
}

QByteArray htmlReport(const RunRecord &run, int exitStatus, const QStringList &writeProblems)
{
    const QString name = run.sequenceName.isEmpty() ? run.sequenceFile : run.sequenceName;
    QByteArray body = "<h1>Run of " + Html::escape(name) + "</h1>\n<p class=\"muted mono\">" + Html::escape(run.sequenceFile)
                      + "</p>\n";
    if (run.interrupted)
        body += "<p class=\"banner\" id=\"interrupted\">The run was interrupted: the steps after the interruption did not "
                "run, and the figures below are of what ran.</p>\n";
    // The problems come from the caller, so a report that fails to be written after the page is
    // built cannot be named in it.
    for (const QString &problem : writeProblems)
        body += "<p class=\"banner write-problem\">Not everything was written: " + Html::escape(problem) + "</p>\n";
    body += summary(run, exitStatus);
    // These anchors must match the ids of the section headings; each section writes its heading
    // even when it has nothing to list, so the links still have a target.
    body += "<p><a href=\"#timeline\">Units over time</a> · <a href=\"#steps\">Steps</a> · "
            "<a href=\"#round-trips\">Round trips</a> · <a href=\"#failures\">Failures</a></p>\n";
    body += unitStrips(run);
    body += stepTable(run);
    body += commandHistograms(run);
    body += failures(run);
    return Html::page(QStringLiteral("cardtool run: %1").arg(name), body);
}
