/*
 * Turns a simulated unit's transcript into exchange timings and summary figures. splitAtHostEnq
 * cuts a transcript into commands, pairExchange builds an Exchange from such entries and the
 * gathered blocks, and lowerBoundNs works from that Exchange. No state is kept between calls.
 */
#include "bench/exchangetiming.h"

#include "sim/unitlinesettings.h"

#include <algorithm>
#include <cmath>

namespace ExchangeTiming {

qint64 characterTimeNs(const QByteArray &settings)
{
    // Text that fails to parse yields 0; used as characterNs, that would make a block end the
    // moment it starts.
    UnitLineSettings line;
    return UnitLineSettings::parse(settings, &line) ? line.characterTimeNs() : 0;
}

Exchange pairExchange(const QList<TranscriptEntry> &entries, qint64 unitStartNs, qint64 characterNs,
                      const QList<GatheredBlock> &gathered)
{
    Exchange exchange;
    qint64 lastHostNs = -1;
    int hostCharacters = 0;
    for (const TranscriptEntry &entry : entries) {
        if (entry.block.isEmpty())
            continue; // a note about the line
        const qint64 timeNs = unitStartNs + entry.timeUs * 1000;
        if (entry.direction == TranscriptEntry::HostToUnit) {
            lastHostNs = timeNs;
            hostCharacters += int(entry.block.size());
            continue;
        }
        UnitBlock block;
        block.block = entry.block;
        block.startNs = timeNs;
        block.lastCharNs = block.startNs + entry.block.size() * characterNs;
        block.reactionNs = lastHostNs >= 0 ? block.startNs - lastHostNs : -1;
        exchange.unitBlocks.append(block);
        // Copied only when the unit sends, so host characters after its last block stay out of the
        // count.
        exchange.hostCharacters = hostCharacters;
    }
    if (gathered.size() != exchange.unitBlocks.size()) {
        exchange.paired = false;
        return exchange;
    }
    // A mismatch at block i leaves gatheredNs filled before i and 0 from there on, so check paired
    // before using the times.
    for (qsizetype i = 0; i < gathered.size(); ++i) {
        if (gathered.at(i).block != exchange.unitBlocks.at(i).block) {
            exchange.paired = false;
            return exchange;
        }
        exchange.unitBlocks[i].gatheredNs = gathered.at(i).timeNs;
    }
    return exchange;
}

qint64 lowerBoundNs(const Exchange &exchange, int charWaitMs, qint64 characterNs)
{
    qint64 unitCharacters = 0;
    qint64 reactions = 0;
    for (const UnitBlock &block : exchange.unitBlocks) {
        unitCharacters += block.block.size();
        // The -1 of a block with no host block before it counts as 0 instead of shortening the
        // bound.
        reactions += qMax<qint64>(0, block.reactionNs);
    }
    // Milliseconds to nanoseconds: 3 blocks at a CharWait of 20 give 60,000,000.
    const qint64 quiet = qint64(exchange.unitBlocks.size()) * charWaitMs * 1000000;
    return quiet + unitCharacters * characterNs + reactions;
}

qint64 hostLastBlockNs(const QList<TranscriptEntry> &entries, qint64 characterNs)
{
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (entry->direction == TranscriptEntry::HostToUnit && !entry->block.isEmpty())
            return qint64(entry->block.size()) * characterNs;
    }
    return 0;
}

QList<QList<TranscriptEntry>> splitAtHostEnq(const QList<TranscriptEntry> &entries)
{
    QList<QList<TranscriptEntry>> commands;
    for (const TranscriptEntry &entry : entries) {
        // Only a block that is exactly one ENQ cuts; a repeated ENQ starts another piece.
        const bool start = entry.direction == TranscriptEntry::HostToUnit && entry.block == "\x05";
        if (start)
            commands.append(QList<TranscriptEntry>());
        // What came before the first command (notes about the line) belongs to none.
        if (!commands.isEmpty())
            commands.last().append(entry);
    }
    return commands;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // For p = 0.9 and 12 values, 10.8 rounds up to rank 11, index 10; p = 0 gives index -1, which
    // the clamp raises to 0.
    const qsizetype rank = qsizetype(std::ceil(p * double(values.size())));
    return values.at(qBound<qsizetype>(0, rank - 1, values.size() - 1));
}

} // namespace ExchangeTiming
