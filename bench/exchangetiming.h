#pragma once

// The timing of exchanges against the simulated unit, as the benchmarks
// measure them: the unit's blocks from its transcript (when each began and
// when its last character was on the line), each paired with the moment the
// tool finished gathering it, and the least time that the protocol allows for
// the exchange.

#include "sim/simulatedunit.h"

#include <QByteArray>
#include <QList>

namespace ExchangeTiming {

// One block that the unit sent, placed on the host's clock, with the end of
// its gathering by the tool.
struct UnitBlock {
    QByteArray block;
    qint64 startNs = 0;    // the unit begins to send (its transcript time)
    qint64 lastCharNs = 0; // its last character is on the line
    qint64 reactionNs = 0; // from the host's block before it to startNs; -1 when none
    qint64 gatheredNs = 0; // the tool's "RD:" for it
};

struct Exchange {
    QList<UnitBlock> unitBlocks;
    int hostCharacters = 0; // sent before the unit's last block
    // False when the tool's received blocks are not the unit's one for one.
    bool paired = true;
};

// A block that the tool received, and when it finished gathering it (CLOCK_MONOTONIC).
struct GatheredBlock {
    QByteArray block;
    qint64 timeNs = 0;
};

// One character on the line at a settings text (baud,parity,data,stop), in
// nanoseconds: start bit, data bits, parity bit and stop bits at the baud rate.
qint64 characterTimeNs(const QByteArray &settings);

// The unit's blocks of the transcript, each with the tool's gathering of it;
// the tool must have received the unit's blocks one for one and in order.
// unitStartNs places the transcript's times (since the unit started) on
// CLOCK_MONOTONIC.
Exchange pairExchange(const QList<TranscriptEntry> &entries, qint64 unitStartNs, qint64 characterNs,
                      const QList<GatheredBlock> &gathered);

// The least that the protocol allows for the exchange: every block the unit
// answers costs CharWait of quiet before the tool may go on, every character
// its time on the line, and the unit its reaction to each block. A pty paces
// only the unit's characters (the simulated unit sends them one character
// time apart); the host's arrive at once, so the bound that this line can
// reach counts the unit's characters alone.
qint64 lowerBoundNs(const Exchange &exchange, int charWaitMs, qint64 characterNs);

// The time on the line of the host's last block in a command's entries (its
// ACK to the unit's EOT after a Read): the next command cannot begin on the
// line before it has left. 0 when the host sent nothing.
qint64 hostLastBlockNs(const QList<TranscriptEntry> &entries, qint64 characterNs);

// The transcript cut into commands: a piece begins at each ENQ of the host;
// what comes before the first is left out.
QList<QList<TranscriptEntry>> splitAtHostEnq(const QList<TranscriptEntry> &entries);

double median(QList<double> values);
// The value below which the fraction p (0..1) of the values lies (nearest rank).
double percentile(QList<double> values, double p);

} // namespace ExchangeTiming
