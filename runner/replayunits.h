#pragma once

// The replayed units of a run: "--replay TRACE.jsonl" for every unit, or a
// unit whose device is "replay:TRACE.jsonl". Each plays the unit's side of
// the recorded session on a pty of its own, in this process; a step at which
// the host leaves the recording fails, naming the block.

#include "core/protocolsettings.h"
#include "sim/replayunit.h"

#include <QString>

#include <memory>
#include <vector>

class ReplayUnits {
public:
    // The trace of a device "replay:PATH" (a relative PATH from the sequence
    // file's folder), or empty for any other device.
    static QString traceOf(const QString &device, const QString &sequenceFile);

    // Starts a replay of the trace at the unit's line settings; nullptr with
    // the reason when the trace or the pty cannot be used. *note says when
    // the trace was recorded at other settings.
    ReplayUnit *start(const QString &trace, const CommSettingRecord &line, QString *error, QString *note);

private:
    std::vector<std::unique_ptr<ReplayUnit>> m_units;
};
