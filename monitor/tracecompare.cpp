/*
 * Reads two traces in step, one block from each at a time, and stops at the first pair that
 * differs in direction or bytes, or when a side ends. Each side carries its own reader, the time
 * of its last block and the title of its current step, from which nextBlock fills in the gap and
 * the step of a block. Only one block of each side is held, so the length of a trace does not
 * matter. The result is then rendered as text or JSON.
 */
#include "monitor/tracecompare.h"

#include "monitor/tracereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

// One side as it is read: where it stands, and the step it is in.
struct Side {
    TraceReader reader;
    TraceRecord record; // read into again and again: its buffers are kept
    qint64 lastTimeMs = -1;
    QString step;
};

// The next block of a trace, verdicts passed over; step markers only say
// which step the blocks after them belong to.
bool nextBlock(Side &side, TraceBlockAt *at)
{
    TraceRecord &record = side.record;
    while (side.reader.next(&record)) {
        if (record.direction == TraceRecord::Direction::Step) {
            // An end marker clears the title, so blocks between two steps carry none.
            if (record.step)
                side.step = record.step->phase == StepMarker::Phase::Start ? record.step->title : QString();
            continue;
        }
        if (record.direction == TraceRecord::Direction::Verdict)
            continue;
        at->present = true;
        at->line = side.reader.lineNumber();
        at->direction = record.direction == TraceRecord::Direction::Sent ? QStringLiteral("sent")
                                                                         : QStringLiteral("received");
        at->bytes = record.bytes;
        at->timeMs = record.timeMs;
        // The first block has no gap and gets 0. Verdicts and markers do not move lastTimeMs:
        // blocks at 100 and 250 ms with a verdict at 180 between them give a gap of 150.
        at->gapMs = side.lastTimeMs < 0 ? 0 : record.timeMs - side.lastTimeMs;
        at->step = side.step;
        side.lastTimeMs = record.timeMs;
        return true;
    }
    *at = TraceBlockAt();
    return false;
}

// Bytes come out spaced, as in "90 00", and a block without bytes as "(empty)", so that the line
// never has a hole in it.
QString describe(const TraceBlockAt &at)
{
    if (!at.present)
        return QStringLiteral("(the trace has ended)");
    return QStringLiteral("line %1: %2 %3 at %4 ms (+%5 ms)%6")
        .arg(at.line)
        .arg(at.direction, at.bytes.isEmpty() ? QStringLiteral("(empty)") : QString::fromLatin1(at.bytes.toHex(' ').toUpper()))
        .arg(at.timeMs)
        .arg(at.gapMs)
        .arg(at.step.isEmpty() ? QString() : QStringLiteral(" in step ") + at.step);
}

// A side that has ended becomes null, which a reader of the JSON can tell from a block with empty
// bytes. The hex here has no spaces.
QJsonValue blockJson(const TraceBlockAt &at)
{
    if (!at.present)
        return QJsonValue(QJsonValue::Null);
    QJsonObject block{{QStringLiteral("line"), at.line},
                      {QStringLiteral("direction"), at.direction},
                      {QStringLiteral("bytes"), QString::fromLatin1(at.bytes.toHex().toUpper())},
                      {QStringLiteral("time"), at.timeMs},
                      {QStringLiteral("gap"), at.gapMs}};
    if (!at.step.isEmpty())
        block.insert(QStringLiteral("step"), at.step);
    return block;
}

} // namespace

TraceComparison CompareTraces(const QString &pathA, const QString &pathB, qint64 toleranceMs)
{
    TraceComparison result;
    Side sideA, sideB;
    TraceReader &readerA = sideA.reader;
    TraceReader &readerB = sideB.reader;
    if (!readerA.open(pathA) || !readerB.open(pathB)) {
        result.error = !readerA.error().isEmpty() ? readerA.error() : readerB.error();
        return result;
    }
    // Both sides advance on every pass, even when one has ended, so that a and b stay the same
    // block number.
    for (;;) {
        TraceBlockAt a, b;
        const bool hasA = nextBlock(sideA, &a);
        const bool hasB = nextBlock(sideB, &b);
        // Must come before the test for the end: nextBlock returns false for a failed read too,
        // and two sides that stop there would otherwise count as the same.
        if (!readerA.error().isEmpty() || !readerB.error().isEmpty()) {
            result.error = !readerA.error().isEmpty() ? readerA.error() : readerB.error();
            return result;
        }
        if (!hasA && !hasB) {
            result.same = true;
            return result;
        }
        // Time and step are not part of the agreement. When one side has ended, its block is the
        // empty one with present false, and the other side shows what it had beyond that.
        if (!hasA || !hasB || a.direction != b.direction || a.bytes != b.bytes) {
            result.differingBlock = result.sameBlocks + 1;
            result.a = a;
            result.b = b;
            return result;
        }
        ++result.sameBlocks;
        // Block 1 has no block before it to measure from. With a tolerance of 50, gaps of 120 and
        // 180 ms are noted, while 120 and 170 are not, as the difference must exceed it.
        if (toleranceMs >= 0 && result.sameBlocks > 1 && std::llabs(a.gapMs - b.gapMs) > toleranceMs) {
            // The list is capped so that two long traces with different timing do not fill memory;
            // the count goes on.
            if (result.timing.size() < TraceComparison::MaxTimings)
                result.timing.append({result.sameBlocks, a.gapMs, b.gapMs});
            ++result.timingCount;
        }
    }
}

// Meant for a comparison whose error is empty: after a failed read, same is false and
// differingBlock is still 0.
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
    // With 130 gaps beyond the tolerance, 100 are listed and this line tells of the other 30.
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
    // The key is absent when the traces agree, whereas "timing" and "timingCount" are there in
    // both cases.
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
