#pragma once

// Reads a trace file one record at a time, never more than one line in
// memory, so that a trace of any size (a flood session of many gigabytes)
// can be replayed or compared. The header record (traceheader.h) is read at
// open; a trace without one is an older trace, whose settings the reader's
// caller supplies. Every fault names the file and the line:
//
//   session.jsonl:17: "bytes" is not hex: 'x' at character 3
//   session.jsonl:230: cut off: the last line ends in the middle of a record
//   session.jsonl:1: trace format version 2 is newer than this program reads (1)

#include "monitor/traceheader.h"
#include "monitor/tracerecord.h"

#include <QFile>
#include <QString>

class TraceReader {
public:
    // The longest line taken: a block of 16 MiB as hex with its note. A longer
    // line is a fault of its own, not a reason to fill the memory.
    static constexpr qint64 LineLimit = 40 * 1024 * 1024;

    // Opens the file and reads its header, if it has one. False, with
    // error(), when the file cannot be read or its first record is a bad
    // header.
    bool open(const QString &path);
    void close() { m_file.close(); }

    bool hasHeader() const { return m_hasHeader; }
    const TraceHeader &header() const { return m_header; }

    // The next record. False at the end of the file (error() empty) or at a
    // bad line (error() says which and why); the reader stays there.
    bool next(TraceRecord *record);
    // Empty, or "FILE:LINE: what is wrong" ("FILE: ..." for the file itself).
    QString error() const { return m_error; }
    // The line of the record that next() gave last (1-based), or of the fault.
    qint64 lineNumber() const { return m_lineNumber; }
    QString path() const { return m_path; }
    // How far into the file the reader is, and the file's size, in bytes.
    qint64 position() const { return m_file.pos(); }
    qint64 fileSize() const { return m_file.size(); }

private:
    // Read in pieces of this size; a line within a piece is taken where it lies.
    static constexpr qint64 PieceBytes = 256 * 1024;

    enum class Line { Text, End, Fault };
    // The next line that is not blank, with its LF: [*begin, *end) stays
    // valid until the next call.
    Line readLine(const char **begin, const char **end);
    // The next piece of the file into m_piece; false at its end or at a
    // fault (m_readFault).
    bool readPiece();
    bool atEnd() const { return m_piecePos == m_piece.size() && m_file.atEnd(); }
    bool fail(const QString &whatIsWrong);

    QString m_path;
    QFile m_file;
    TraceHeader m_header;
    bool m_hasHeader = false;
    QByteArray m_piece;      // what was read of the file and not yet taken, from m_piecePos
    qsizetype m_piecePos = 0;
    QByteArray m_longLine;   // a line that runs over the end of a piece
    bool m_readFault = false;
    TraceRecord m_scratch;   // the writer's form is read into it, then swapped in
    QByteArray m_pending; // the first record, read with the header's line
    bool m_hasPending = false;
    qint64 m_lineNumber = 0;
    qint64 m_pendingLine = 0;
    QString m_error;
};
