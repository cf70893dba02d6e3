#include "runner/stepdetail.h"

#include "monitor/convertcode.h"
#include "monitor/explainnote.h"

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

QString eventLine(const LineEvent &event, qint64 originMs, const FramingSettings &framing)
{
    const QString time = QStringLiteral("+%1 ms").arg(event.timeMs - originMs, 5);
    if (event.kind != LineEvent::Kind::Verdict) {
        const QString prefix = event.kind == LineEvent::Kind::Sent ? QStringLiteral(" SD: ") : QStringLiteral(" RD: ");
        const QList<QByteArray> note = ExplainLineEvent(event, framing);
        QString line = time + prefix + blockText(event.bytes);
        if (!note.isEmpty())
            line += QStringLiteral("  ") + QString::fromLatin1(note.join("; "));
        return line;
    }
    QString text = event.text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    return time + QStringLiteral(" -- ") + text;
}

QStringList stepDetail(const StepRecord &step, const FramingSettings &framing, int lastBlocks)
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
    if (!step.events.isEmpty() && lastBlocks > 0) {
        const qsizetype from = qMax<qsizetype>(0, step.events.size() - lastBlocks);
        lines << (from > 0 ? QStringLiteral("last %1 of %2 events:").arg(step.events.size() - from).arg(step.events.size())
                           : QStringLiteral("events:"));
        for (qsizetype i = from; i < step.events.size(); ++i)
            lines << QStringLiteral("  ") + eventLine(step.events.at(i), step.startMs, framing);
    }
    return lines;
}
