#include "runner/stepdetail.h"

#include "monitor/convertcode.h"
#include "monitor/tracetext.h"

#include <algorithm>

namespace {

constexpr qsizetype MaxShownBytes = 48;

QString blockText(const QByteArray &bytes)
{
    if (bytes.size() <= MaxShownBytes)
        return QString::fromLatin1(ConvertCode(bytes, "HEX"));
    return QString::fromLatin1(ConvertCode(bytes.left(MaxShownBytes), "HEX"))
        + QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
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
    QStringList lines = step.problems;
    if (!step.messageLine.isEmpty()) {
        QString line = step.messageLine;
        line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        lines << QStringLiteral("message line: ") + line;
    }
    // Said once: a loss's reason is often the message line itself.
    if (!step.note.isEmpty() && !step.messageLine.contains(step.note)
        && std::none_of(step.problems.begin(), step.problems.end(),
                        [&](const QString &problem) { return problem.contains(step.note); }))
        lines << step.note;
    for (QString box : step.boxes)
        lines << QStringLiteral("message box: ") + box.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    if (!step.records.isEmpty() && lastBlocks > 0) {
        const qsizetype from = qMax<qsizetype>(0, step.records.size() - lastBlocks);
        lines << (from > 0 ? QStringLiteral("last %1 of %2 events:").arg(step.records.size() - from).arg(step.records.size())
                           : QStringLiteral("events:"));
        for (qsizetype i = from; i < step.records.size(); ++i)
            lines << QStringLiteral("  ") + eventLine(step.records.at(i), step.startMs);
    }
    return lines;
}
