#pragma once

// The first record of a trace file: which format it is in, and how the line
// was set when it was recorded, so that a replay or a reader knows the session
// without being told:
//
//   {"format":"cardtool-trace","version":1,"line":"9600,e,7,1","bcc":1,"tool":"cardtool 1.0.0"}
//
// "line" is the settings text baud,parity,data,stop, "bcc" the BCC mode (0, 1
// or 2), "tool" the program and version that wrote it, "device" the device as
// it was named ("/dev/ttyUSB0", "rfc2217://rig7:4001"). Traces written before
// the header existed have none; their settings come from whoever reads them.

#include "core/linesettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct TraceHeader {
    // The version this program writes, and the newest it reads.
    static constexpr int CurrentVersion = 1;

    int version = CurrentVersion;
    std::optional<LineSettings> line; // when the first block went out; none when not known
    int bccMode = -1;        // 0, 1 or 2; -1 when not known
    QByteArray tool;         // "cardtool 1.0.0"
    QString device;          // as named; empty when not known

    // A header for a trace written now, by this program.
    static TraceHeader current(const LineSettings &line, int bccMode);

    bool operator==(const TraceHeader &other) const
    {
        return version == other.version && line == other.line && bccMode == other.bccMode
            && tool == other.tool && device == other.device;
    }
};

// The header as one line of JSON, without the line break.
QByteArray TraceHeaderJsonLine(const TraceHeader &header);

// True when a record line's object is a header (it has "format").
bool IsTraceHeaderObject(const QJsonObject &object);

// Reads a header object. On a fault returns false and says in *whatIsWrong
// what is wrong ("trace format version 3 is newer than this program reads (1)").
bool ParseTraceHeader(const QJsonObject &object, TraceHeader *header, QString *whatIsWrong);
