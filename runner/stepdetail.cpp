#include "runner/stepdetail.h"

#include "monitor/convertcode.h"
#include "monitor/tracetext.h"

#include <algorithm>

namespace {

constexpr qsizetype MaxShownBytes = 48;

// Cuts long blocks: 48 bytes are shown whole, while 49 show the first 48 followed by "... (49
// bytes)".
QString blockText(const QByteArray &bytes)
{
    if (bytes.size() <= MaxShownBytes)
        return QString::fromLatin1(ConvertCode(bytes, "HEX"));
    return QString::fromLatin1(ConvertCode(bytes.left(MaxShownBytes), "HEX"))
        + QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
}

// The record of the step's own end: a verdict that finished its command or
// data frame and says its message line, as the trace keeps it.
bool saysTheMessageLine(const TraceRecord &record)
{
    return record.direction == TraceRecord::Direction::Verdict && record.verdict == TraceRecord::VerdictKind::Finished
           && !record.outcome.isEmpty() && !record.note.isEmpty();
}

} // namespace

QString eventLine(const TraceRecord &record, qint64 originMs)
{
    const QString time = QStringLiteral("+%1 ms").arg(record.timeMs - originMs, 5);
    const QString words = RecordWords(record);
    if (record.direction == TraceRecord::Direction::Sent || record.direction == TraceRecord::Direction::Received) {
        const QString prefix =
            record.direction == TraceRecord::Direction::Sent ? QStringLiteral(" SD: ") : QStringLiteral(" RD: ");
        QString line = time + prefix + blockText(record.bytes);
        if (!words.isEmpty())
            line += QStringLiteral("  ") + words;
        return line;
    }
    return time + QStringLiteral(" -- ") + words;
}

QStringList stepDetail(const StepRecord &step, int lastBlocks)
{
    const qsizetype from = lastBlocks > 0 ? qMax<qsizetype>(0, step.records.size() - lastBlocks) : step.records.size();
    // The last verdict quoted below; when it is the step's end, it already
    // says the message line in the trace's words.
    const auto lastVerdict = std::find_if(step.records.rbegin(), step.records.rend() - from, [](const TraceRecord &record) {
        return record.direction == TraceRecord::Direction::Verdict;
    });
    const bool quotedLine = lastVerdict != step.records.rend() - from && saysTheMessageLine(*lastVerdict);

    QStringList lines = step.problems;
    if (!step.messageLine.isEmpty() && !quotedLine) {
        QString line = step.messageLine;
        line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        lines << QStringLiteral("message line: ") + line;
    }
    // A loss's note is its reason, which the loss's message line says; a
    // retried step's note also counts its attempts, so it stays.
    const bool noteIsTheLoss = step.outcome == OutcomeKind::Lost && step.attempts.size() <= 1;
    if (!step.note.isEmpty() && !noteIsTheLoss
        && std::none_of(step.problems.begin(), step.problems.end(),
                        [&](const QString &problem) { return problem.contains(step.note); }))
        lines << step.note;
    for (QString box : step.boxes)
        lines << QStringLiteral("message box: ") + box.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    if (from < step.records.size()) {
        lines << (from > 0 ? QStringLiteral("last %1 of %2 events:").arg(step.records.size() - from).arg(step.records.size())
                           : QStringLiteral("events:"));
        for (qsizetype i = from; i < step.records.size(); ++i)
            lines << QStringLiteral("  ") + eventLine(step.records.at(i), step.startMs);
    }
    return lines;
}
