#pragma once

// The trace of one unit in the monitor's trace file format (tracefile.h: JSON
// Lines, one record per block or verdict with its time, time of day,
// direction, bytes and explaining note, as the unit's port session makes it),
// written and flushed as it happens, so that a run that is killed loses nothing.

#include "monitor/tracefile.h"
#include "monitor/tracerecord.h"

#include <QString>

class TraceWriter {
public:
    // Creates the file (replaces one that is there with Overwrite) and writes
    // its header; false with the reason when it cannot, or when a file is
    // there and existing is Refuse (refusedExisting()).
    // With a rotation the trace is cut into pieces (tracerotation.h).
    bool open(const QString &path, const TraceHeader &header, OutputStream::Existing existing, QString *error,
              const TraceRotation &rotation = TraceRotation());
    bool refusedExisting() const { return m_file.refusedExisting(); }
    // Called on the unit's thread only.
    void write(const TraceRecord &record);
    // Once the unit's thread has ended: closes the file. The first failure
    // of a write or of the close ("cannot write the trace to PATH: No space
    // left on device"), or empty when every record is in the file.
    QString finish();

private:
    TraceFileWriter m_file;
};
