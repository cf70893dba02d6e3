#pragma once

// Two traces compared block by block (verdicts and step markers left aside),
// both streamed: the first block where they differ (its bytes, direction and
// time on each side, and the step of a run it lies in), or that one ends
// first; and, with a tolerance, the blocks whose gap to the block before
// differs by more than it.

#include <QByteArray>
#include <QList>
#include <QString>

struct TraceBlockAt {
    bool present = false; // false: this side had ended
    qint64 line = 0;      // in its trace
    QString direction;    // "sent" or "received"
    QByteArray bytes;
    qint64 timeMs = 0;
    qint64 gapMs = 0;     // since the block before on the same side
    QString step;         // the title of the run's step it lies in; empty outside a step's markers
};

struct TraceComparison {
    QString error;          // a trace could not be read: "FILE:LINE: ..."
    qint64 sameBlocks = 0;  // the blocks that agree, from the first
    bool same = false;      // every block agrees and both end together
    qint64 differingBlock = 0; // the first that differs (from 1), when not same
    TraceBlockAt a, b;      // that block on each side
    struct Timing {
        qint64 block = 0;
        qint64 gapA = 0, gapB = 0;
    };
    QList<Timing> timing;   // gaps beyond the tolerance (the first MaxTimings)
    qint64 timingCount = 0; // all of them

    static constexpr int MaxTimings = 100;

    QString text(const QString &pathA, const QString &pathB) const;
    QByteArray json(const QString &pathA, const QString &pathB) const;
};

// toleranceMs < 0: times are not compared.
TraceComparison CompareTraces(const QString &pathA, const QString &pathB, qint64 toleranceMs);
