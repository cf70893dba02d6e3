#pragma once

// The trace of one unit in the monitor's trace file format (tracefile.h: JSON
// Lines, one record per block or verdict with its time, time of day,
// direction, bytes and explaining note), written and flushed as it happens,
// so that a run that is killed loses nothing.

#include "monitor/blockclock.h"
#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "monitor/tracefile.h"

#include <QString>

class TraceWriter {
public:
    // Creates (or empties) the file and writes its header; false with the
    // reason when it cannot.
    bool open(const QString &path, const TraceHeader &header, QString *error);
    // On the unit's thread, as its run starts: the framing that the notes
    // explain by, and the engine's clock now, for the time of day.
    void start(const FramingSettings &framing, qint64 nowMs);
    // Called on the unit's thread only.
    void write(const LineEvent &event);

private:
    TraceFileWriter m_file;
    FramingSettings m_framing;
    BlockClock m_clock;
};
