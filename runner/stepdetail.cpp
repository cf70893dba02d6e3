#include "stepdetail.h"

#include "convertcode.h"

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

QString eventLine(const LineEvent &event, qint64 originMs)
{
    const QString time = QStringLiteral("+%1 ms").arg(event.timeMs - originMs, 5);
    switch (event.kind) {
    case LineEvent::Kind::Sent:
        return time + QStringLiteral(" SD: ") + blockText(event.bytes);
    case LineEvent::Kind::Received:
        return time + QStringLiteral(" RD: ") + blockText(event.bytes);
    case LineEvent::Kind::Verdict:
        break;
    }
    QString text = event.text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    return time + QStringLiteral(" -- ") + text;
}

QStringList stepDetail(const StepRecord &step, int lastBlocks)
{
    QStringList lines = step.problems;
    if (!step.messageLine.isEmpty()) {
        QString line = step.messageLine;
        line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        lines << QStringLiteral("message line: ") + line;
    }
    if (!step.note.isEmpty())
        lines << step.note;
    for (QString box : step.boxes)
        lines << QStringLiteral("message box: ") + box.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    if (!step.events.isEmpty()) {
        const qsizetype from = qMax<qsizetype>(0, step.events.size() - lastBlocks);
        lines << (from > 0 ? QStringLiteral("last %1 of %2 events:").arg(step.events.size() - from).arg(step.events.size())
                           : QStringLiteral("events:"));
        for (qsizetype i = from; i < step.events.size(); ++i)
            lines << QStringLiteral("  ") + eventLine(step.events.at(i), step.startMs);
    }
    return lines;
}
