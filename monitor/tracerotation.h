#pragma once

// How a long trace may bound its disk (--trace-max SIZE, --trace-keep N):
// by default a trace is one file that is never cut, so that it keeps every
// block. With a size, the file is cut before the record that would take it
// over the size: it becomes NAME.1.jsonl (the one before it NAME.2.jsonl, and
// so on), the oldest beyond the kept count is removed, and a new NAME.jsonl
// begins with its own header. A verdict at the end of each piece and one
// after the header of the next say where the trace goes on and where it came
// from, so a reader of one piece knows that it is one.

#include <QString>
#include <QStringList>

struct TraceRotation {
    // The smallest size taken: a cut every few records helps no one.
    static constexpr qint64 MinBytes = 64 * 1024;
    static constexpr int MaxKeep = 1000;

    qint64 maxBytes = 0; // 0: never cut
    int keep = 4;        // the pieces kept beside the one being written
};

// "100M", "2G", "512K", "1000000" (bytes, powers of 1024) to bytes; false,
// with the reason, for anything else or a size below MinBytes.
bool ParseTraceSize(const QString &text, qint64 *bytes, QString *error);

// The values of --trace-max and --trace-keep (empty when not given) to a
// rotation; false, with the reason, for a value that is not one, or a count
// without a size.
bool parseTraceRotation(const QString &maxText, const QString &keepText, TraceRotation *rotation, QString *error);

// The file's name for the piece that is index pieces old: 0 the file
// itself, 1 NAME.1.jsonl, ... (NAME.jsonl.1 for a name without ".jsonl").
QString TracePieceName(const QString &path, int index);

// path and the names of its kept pieces, newest first (keep of them): at a
// cut the last is removed and each of the others takes the next one's name.
QStringList TracePieceNames(const QString &path, int keep);
