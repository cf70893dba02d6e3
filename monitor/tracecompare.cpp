#include "monitor/tracecompare.h"

#include "monitor/tracereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

// The next block of a trace, verdicts passed over.
bool nextBlock(TraceReader &reader, TraceBlockAt *at, qint64 *lastTimeMs)
{
    TraceRecord record;
    while (reader.next(&record)) {
        if (record.direction == TraceRecord::Direction::Verdict)
            continue;
        at->present = true;
        at->line = reader.lineNumber();
        at->direction = record.direction == TraceRecord::Direction::Sent ? QStringLiteral("sent")
                                                                         : QStringLiteral("received");
        at->bytes = record.bytes;
        at->timeMs = record.timeMs;
        at->gapMs = *lastTimeMs < 0 ? 0 : record.timeMs - *lastTimeMs;
        *lastTimeMs = record.timeMs;
        return true;
    }
    *at = TraceBlockAt();
    return false;
}

QString describe(const TraceBlockAt &at)
{
    if (!at.present)
        return QStringLiteral("(the trace has ended)");
    return QStringLiteral("line %1: %2 %3 at %4 ms (+%5 ms)")
        .arg(at.line)
        .arg(at.direction, at.bytes.isEmpty() ? QStringLiteral("(empty)") : QString::fromLatin1(at.bytes.toHex(' ').toUpper()))
        .arg(at.timeMs)
        .arg(at.gapMs);
}

QJsonValue blockJson(const TraceBlockAt &at)
{
    if (!at.present)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("line"), at.line},
                       {QStringLiteral("direction"), at.direction},
                       {QStringLiteral("bytes"), QString::fromLatin1(at.bytes.toHex().toUpper())},
                       {QStringLiteral("time"), at.timeMs},
                       {QStringLiteral("gap"), at.gapMs}};
}

} // namespace

TraceComparison CompareTraces(const QString &pathA, const QString &pathB, qint64 toleranceMs)
{
    TraceComparison result;
    TraceReader readerA, readerB;
    if (!readerA.open(pathA) || !readerB.open(pathB)) {
        result.error = !readerA.error().isEmpty() ? readerA.error() : readerB.error();
        return result;
    }
    qint64 lastA = -1, lastB = -1;
    for (;;) {
        TraceBlockAt a, b;
        const bool hasA = nextBlock(readerA, &a, &lastA);
        const bool hasB = nextBlock(readerB, &b, &lastB);
        if (!readerA.error().isEmpty() || !readerB.error().isEmpty()) {
            result.error = !readerA.error().isEmpty() ? readerA.error() : readerB.error();
            return result;
        }
        if (!hasA && !hasB) {
            result.same = true;
            return result;
        }
        if (!hasA || !hasB || a.direction != b.direction || a.bytes != b.bytes) {
            result.differingBlock = result.sameBlocks + 1;
            result.a = a;
            result.b = b;
            return result;
        }
        ++result.sameBlocks;
        if (toleranceMs >= 0 && result.sameBlocks > 1 && std::llabs(a.gapMs - b.gapMs) > toleranceMs) {
            if (result.timing.size() < TraceComparison::MaxTimings)
                result.timing.append({result.sameBlocks, a.gapMs, b.gapMs});
            ++result.timingCount;
        }
    }
}

QString TraceComparison::text(const QString &pathA, const QString &pathB) const
{
    QString out;
    if (same)
        out += QStringLiteral("the same %1 blocks\n").arg(sameBlocks);
    else
        out += QStringLiteral("the traces differ at block %1 (the %2 before it agree)\n  %3 %4\n  %5 %6\n")
                   .arg(differingBlock)
                   .arg(sameBlocks)
                   .arg(pathA, describe(a), pathB, describe(b));
    for (const Timing &t : timing)
        out += QStringLiteral("block %1: %2 ms after the block before in %3, %4 ms in %5\n")
                   .arg(t.block)
                   .arg(t.gapA)
                   .arg(pathA)
                   .arg(t.gapB)
                   .arg(pathB);
    if (timingCount > timing.size())
        out += QStringLiteral("... and %1 more blocks beyond the tolerance\n").arg(timingCount - timing.size());
    return out;
}

QByteArray TraceComparison::json(const QString &pathA, const QString &pathB) const
{
    QJsonObject object{{QStringLiteral("a"), pathA},
                       {QStringLiteral("b"), pathB},
                       {QStringLiteral("same"), same},
                       {QStringLiteral("sameBlocks"), sameBlocks}};
    if (!same)
        object.insert(QStringLiteral("difference"),
                      QJsonObject{{QStringLiteral("block"), differingBlock},
                                  {QStringLiteral("a"), blockJson(a)},
                                  {QStringLiteral("b"), blockJson(b)}});
    QJsonArray timings;
    for (const Timing &t : timing)
        timings.append(QJsonObject{{QStringLiteral("block"), t.block},
                                   {QStringLiteral("gapA"), t.gapA},
                                   {QStringLiteral("gapB"), t.gapB}});
    object.insert(QStringLiteral("timing"), timings);
    object.insert(QStringLiteral("timingCount"), timingCount);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
