#pragma once

// An exchange drawn as a sequence diagram: the host and the unit as two
// lanes, each block an arrow with its bytes, the monitor's explaining note
// and the gap before it; verdicts across both lanes; the steps of a run as
// bands behind their blocks, coloured and named by their result; the block
// where a step failed marked.
//
// It stays small whatever it is fed: a run of blocks in one direction (a
// flood) shows its first blocks and then one row with the count of the rest;
// a long silence is folded into one row that says how long it was; past
// HeadRows rows only the last TailRows are kept, with the count of those left
// out between them. Entries are added one at a time, so a trace of any size
// can be drawn while it is read.

#include <QByteArray>
#include <QString>

#include <deque>
#include <vector>

struct DiagramEntry {
    enum class Kind { Sent, Received, Verdict, StepStart, StepEnd };

    Kind kind = Kind::Sent;
    qint64 timeMs = 0;
    QByteArray bytes;     // Sent, Received
    QString note;         // the monitor's explanation of the block
    QString text;         // Verdict: in words; StepStart, StepEnd: the step's title
    QString result;       // StepEnd: "pass", "fail", "skipped"
    bool failing = false; // the block or verdict at which the step failed; StepEnd: the step failed at its last block
};

class SequenceDiagram {
public:
    static constexpr int HeadRows = 600;
    static constexpr int TailRows = 600;
    static constexpr int FloodShown = 4;    // blocks of a one-way run shown before the rest is counted
    static constexpr qint64 SilenceMs = 2000; // quiet longer than this is folded

    void add(const DiagramEntry &entry);
    // The SVG, with the title as its accessible name.
    QByteArray svg(const QString &title) const;

    qint64 blocks() const { return m_blocks; }
    qint64 rowsLeftOut() const { return m_rowsLeftOut; }

private:
    struct Row {
        enum class Kind { Arrow, Verdict, Fold, Silence, BandStart, BandEnd, LeftOut };
        Kind kind = Kind::Arrow;
        qint64 gapMs = -1; // since the entry before; -1 for the first
        bool fromHost = true;
        QByteArray bytes;
        QString note;
        QString text;
        QString result;
        bool failing = false;
        qint64 count = 0;     // Fold: blocks; LeftOut: rows
        qint64 byteCount = 0; // Fold
        qint64 spanMs = 0;    // Fold, Silence
    };

    void push(Row row);
    void markLastBlockFailing();
    void closeFlood();

    std::vector<Row> m_head;
    std::deque<Row> m_tail;
    qint64 m_rowsLeftOut = 0;
    qint64 m_blocks = 0;
    bool m_started = false;
    qint64 m_lastMs = 0;
    // The run of blocks in one direction under way.
    int m_runLength = 0;
    bool m_runFromHost = true;
    Row m_flood; // the blocks of the run not drawn, as one row
};
