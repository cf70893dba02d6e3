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
    // Creates (or empties) the file and writes its header; false with the
    // reason when it cannot.
    bool open(const QString &path, const TraceHeader &header, QString *error);
    // Called on the unit's thread only.
    void write(const TraceRecord &record);
    // The file and the first reason when records were lost (a full disk);
    // empty when every record was written. Read once the unit is done.
    QString lostRecords() const;

private:
    TraceFileWriter m_file;
    QString m_path;
    qint64 m_lost = 0;
};
