#pragma once

// The trace as a file of JSON Lines (one record a line, tracejson.h), in the
// order of the session, after a header record (traceheader.h) that says how
// the line was set. docs/trace-format.md describes the format in full.
//
//   {"time":1234,"clock":"14:03:07.250","direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"}
//
// "time" is the engine's monotonic clock in ms, "clock" the time of day
// (left out when not known), "direction" one of "sent", "received",
// "verdict", "bytes" the block as hex digits (empty for a verdict), "note"
// what it meant (lines separated by "\n"). Readers take hex digits in either
// case and ignore keys they do not know. A verdict with the key "step" is a
// step's start or end marker (stepmarker.h).

#include "core/outputfile.h"
#include "monitor/traceheader.h"
#include "monitor/tracejson.h"
#include "monitor/tracerecord.h"
#include "monitor/tracerotation.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes records to a file as they come, each handed to the system at once,
// so that a crash or a killed process loses none that were written. The file
// is opened as an OutputStream (core/outputfile.h): never through a symbolic
// link, a device written in place, an existing trace kept unless overwriting
// was asked for. With a rotation (tracerotation.h) the file is cut into
// pieces of a bounded size, each with its header.
class TraceFileWriter {
public:
    // Before open(). With a size, the pieces of an earlier trace of the name
    // (NAME.1.jsonl, ...) count as the trace itself: kept unless overwriting,
    // removed at open when overwriting.
    void setRotation(const TraceRotation &rotation) { m_rotation = rotation; }
    // Creates the file. False, with errorString(), when it cannot be written
    // or, unless existing is Overwrite, when a file is there already
    // (refusedExisting()).
    bool open(const QString &path, OutputStream::Existing existing = OutputStream::Existing::Refuse);
    bool isOpen() const { return m_file.isOpen(); }
    bool refusedExisting() const { return m_file.refusedExisting() || m_refusedPiece; }
    // Writes the header record; once, before the first record (again by
    // itself at the head of each piece).
    bool writeHeader(const TraceHeader &header);
    // Appends the record. False when the file took it only in part or not at
    // all (a full disk); the first error stays in errorString().
    bool write(const TraceRecord &record);
    // False, with errorString(), when the close reports an error.
    bool close();
    QString path() const { return m_file.path(); }
    // "cannot write the trace to PATH: REASON".
    QString errorString() const { return m_error; }

private:
    bool writeLine(const QByteArray &line);
    bool cut(const TraceRecord &next);

    OutputStream m_file;
    QString m_error;
    TraceRotation m_rotation;
    TraceHeader m_header;
    qint64 m_recordsInPiece = 0;
    int m_cuts = 0;
    bool m_refusedPiece = false;
};

struct TraceReadResult {
    bool hasHeader = false;     // false for a trace written before the header existed
    TraceHeader header;
    QList<TraceRecord> records; // every good line up to the first bad one
    QString error;              // empty, or "FILE:LINE: what is wrong" ("FILE: ..." for the file itself)
};

// Reads a whole trace file into memory, up to its end or its first bad line
// (tracereader.h reads one record at a time). Blank lines are passed over.
TraceReadResult ReadTraceFile(const QString &path);

// Writes the whole trace to a file at once (as WriteOutputFile: an existing
// regular file is replaced whole, by rename, a device written in place).
// False, with *error, when it cannot be written.
bool WriteTraceFile(const QString &path, const TraceHeader &header, const QList<TraceRecord> &records,
                    QString *error);
