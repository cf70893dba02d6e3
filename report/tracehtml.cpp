/*
 * Turns a trace into one page in a single pass: each record the reader yields is counted in the
 * totals and, through entryOf, added to the sequence diagram. The body is put together only after
 * the last record, since the reader's error, the totals and the number of rows left out are not
 * known before. *page is written last, so a trace that cannot be opened leaves it untouched.
 */
#include "report/tracehtml.h"

#include "monitor/tracereader.h"
#include "monitor/tracetext.h"
#include "report/html.h"
#include "report/palette.h"
#include "report/sequencediagram.h"

#include <QFileInfo>

#include <algorithm>

namespace {

struct TraceTotals {
    qint64 sent = 0;
    qint64 received = 0;
    qint64 sentBytes = 0;
    qint64 receivedBytes = 0;
    qint64 verdicts = 0;
    qint64 steps = 0;
    qint64 stepsFailed = 0;
    qint64 firstMs = -1;
    qint64 lastMs = 0;
};

// Puts a record into the diagram's terms. Blocks carry their bytes, with the record's words as a
// note, while a verdict has no bytes and its words are the text itself.
DiagramEntry entryOf(const TraceRecord &record)
{
    DiagramEntry entry;
    entry.timeMs = record.timeMs;
    switch (record.direction) {
    case TraceRecord::Direction::Sent:
        entry.kind = DiagramEntry::Kind::Sent;
        entry.bytes = record.bytes;
        entry.note = RecordWords(record);
        break;
    case TraceRecord::Direction::Received:
        entry.kind = DiagramEntry::Kind::Received;
        entry.bytes = record.bytes;
        entry.note = RecordWords(record);
        break;
    case TraceRecord::Direction::Verdict:
        entry.kind = DiagramEntry::Kind::Verdict;
        entry.text = RecordWords(record);
        break;
    case TraceRecord::Direction::Step:
        // A step record without a marker goes in as a start and gets no text or result here.
        entry.kind = record.step && record.step->phase == StepMarker::Phase::End ? DiagramEntry::Kind::StepEnd
                                                                                  : DiagramEntry::Kind::StepStart;
        if (record.step) {
            entry.text = record.step->title;
            entry.result = record.step->result;
            entry.failing = record.step->phase == StepMarker::Phase::End && record.step->result == QLatin1String("fail");
            // The outcome is added only when the step did not pass: a result of fail with the
            // outcome timeout reads "fail (timeout)", while a pass stays "pass".
            if (!record.step->outcome.isEmpty() && record.step->result != QLatin1String("pass"))
                entry.result += QStringLiteral(" (") + record.step->outcome + QLatin1Char(')');
        }
        break;
    }
    return entry;
}

// Escapes both name and value, so a path or tool name with < or & shows as text; a caller cannot
// pass markup.
QByteArray row(const QString &name, const QString &value)
{
    return "<tr><th>" + Html::escape(name) + "</th><td>" + Html::escape(value) + "</td></tr>\n";
}

} // namespace

bool TraceHtmlPage(const QString &tracePath, QByteArray *page, QString *error)
{
    TraceReader reader;
    if (!reader.open(tracePath)) {
        *error = reader.error();
        return false;
    }
    SequenceDiagram diagram;
    TraceTotals totals;
    TraceRecord record;
    while (reader.next(&record)) {
        if (totals.firstMs < 0)
            totals.firstMs = record.timeMs;
        // The largest time is kept, not the latest read, so a record whose time steps back does
        // not shorten the time covered.
        totals.lastMs = std::max(totals.lastMs, record.timeMs);
        switch (record.direction) {
        case TraceRecord::Direction::Sent:
            ++totals.sent;
            totals.sentBytes += record.bytes.size();
            break;
        case TraceRecord::Direction::Received:
            ++totals.received;
            totals.receivedBytes += record.bytes.size();
            break;
        case TraceRecord::Direction::Verdict:
            ++totals.verdicts;
            break;
        case TraceRecord::Direction::Step:
            // Only end markers count, so a step is not counted twice, and one that the trace
            // breaks off in is left out.
            if (record.step && record.step->phase == StepMarker::Phase::End) {
                ++totals.steps;
                if (record.step->result == QLatin1String("fail"))
                    ++totals.stepsFailed;
            }
            break;
        }
        diagram.add(entryOf(record));
    }
    // The loop ends both at the end of the trace and at a record that cannot be read; the error
    // text tells the two apart.
    const QString readError = reader.error();
    const QString name = QFileInfo(tracePath).fileName();

    QByteArray body = "<h1>Trace " + Html::escape(name) + "</h1>\n";
    if (!readError.isEmpty())
        body += "<p class=\"banner\">The trace could not be read to its end: " + Html::escape(readError)
                + ". What came before is drawn below.</p>\n";
    body += "<table class=\"summary\">\n";
    body += row(QStringLiteral("File"), tracePath);
    if (reader.hasHeader()) {
        const TraceHeader &header = reader.header();
        if (header.line)
            body += row(QStringLiteral("Line"), QString::fromLatin1(header.line->text()));
        if (header.bccMode >= 0)
            body += row(QStringLiteral("BCC mode"), QString::number(header.bccMode));
        if (!header.tool.isEmpty())
            body += row(QStringLiteral("Written by"), QString::fromLatin1(header.tool));
    }
    body += row(QStringLiteral("Blocks sent"), QStringLiteral("%1 (%2 bytes)").arg(totals.sent).arg(totals.sentBytes));
    body += row(QStringLiteral("Blocks received"), QStringLiteral("%1 (%2 bytes)").arg(totals.received).arg(totals.receivedBytes));
    if (totals.steps > 0)
        body += row(QStringLiteral("Steps"), QStringLiteral("%1, %2 failed").arg(totals.steps).arg(totals.stepsFailed));
    // Measured from the first record, not from zero: records from 1200 to 5700 ms cover 4500 ms.
    // With no record firstMs is still -1, and the row shows a duration of 0.
    body += row(QStringLiteral("Time covered"), Html::duration(totals.firstMs < 0 ? 0 : totals.lastMs - totals.firstMs));
    body += "</table>\n";
    body += "<p class=\"legend\"><span style=\"color:" + QByteArray(Palette::Host) + "\">→ sent by the host (SD:)</span>"
            "<span>← sent by the unit (RD:)</span><span style=\"color:" + QByteArray(Palette::Fail)
            + "\">✕ failed here</span><span>bands: the steps of a run, with their result</span></p>\n";
    if (diagram.rowsLeftOut() > 0)
        body += "<p class=\"muted\">The trace is long: its first and last rows are drawn, "
                + QByteArray::number(diagram.rowsLeftOut()) + " rows between them are left out.</p>\n";
    body += diagram.svg(QStringLiteral("The exchange of %1").arg(name));
    *page = Html::page(QStringLiteral("Trace %1").arg(name), body);
    return true;
}
