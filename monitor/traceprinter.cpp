/*
 * Prints a trace by passing each record that the step filter keeps from the TraceReader to a
 * MonitorLog, which writes through a StreamPane to the caller's stream. The filter remembers from
 * one record to the next whether a wanted step is open, so it must be shown every record in file
 * order, including those it drops.
 */
#include "monitor/traceprinter.h"

#include "monitor/streampane.h"
#include "monitor/tracereader.h"

#include <limits>

namespace {

// Which records a step filter keeps: those between the start and the end
// marker of a step whose title holds the text.
class StepFilter {
public:
    explicit StepFilter(const QString &text) : m_text(text) {}

    bool keeps(const TraceRecord &record)
    {
        if (m_text.isEmpty())
            return true;
        if (record.direction != TraceRecord::Direction::Step || !record.step)
            return m_inStep;
        const bool matches = record.step->title.contains(m_text, Qt::CaseInsensitive);
        if (record.step->phase == StepMarker::Phase::Start) {
            m_inStep = matches;
            return matches;
        }
        // An end marker whose own title matches is kept even when its start was not seen, as in a
        // trace that begins in the middle of a step. Either way no step is open afterwards.
        const bool kept = m_inStep || matches;
        m_inStep = false;
        return kept;
    }

private:
    QString m_text;
    bool m_inStep = false;
};

} // namespace

TracePrintResult PrintTrace(const QString &path, const TracePrintOptions &options, std::FILE *out)
{
    TracePrintResult result;
    TraceReader reader;
    if (!reader.open(path)) {
        result.error = reader.error();
        return result;
    }
    StreamPane pane(out);
    MonitorLog log(pane);
    log.setViewOptions(options.view);
    // The stream keeps no lines: nothing is ever dropped from it.
    log.setMaximumLines(std::numeric_limits<qsizetype>::max() / 2);
    StepFilter filter(options.step);
    TraceRecord record;
    while (reader.next(&record)) {
        ++result.records;
        if (!filter.keeps(record))
            continue;
        ++result.shown;
        log.showTraceRecord(record);
        // Once the output has failed, reading on would be wasted work.
        if (!pane.error().isEmpty())
            break;
    }
    // finish() runs in any case, and a fault of the output is reported before one of the trace.
    if (!pane.finish())
        result.error = QStringLiteral("cannot write the trace's text: %1").arg(pane.error());
    else if (!reader.error().isEmpty())
        result.error = reader.error();
    return result;
}
