#pragma once

// The one record of each line event of the engine: its times, its direction,
// its bytes, the line that the monitor shows for a verdict whatever its view
// options, the explaining note (always; for a verdict with neither note nor
// line, its words), and for a verdict its kind and outcome, typed. The port
// session builds it once; the live monitor, the trace, its file and the
// trace viewer all read the same record.

#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "monitor/blockclock.h"
#include "monitor/tracerecord.h"

#include <QByteArray>

TraceRecord RecordOfEvent(const LineEvent &event, const FramingSettings &framing, const BlockClock &clock);

// The unmarked line that a verdict always shows: "   <BCC Error>" after a
// frame failed its block check, "Port lost: " and the cause; empty for every
// other event.
QByteArray VerdictLine(const LineEvent &event);

// A verdict that records the loss of the device. Its kind says so; a trace
// written before verdicts were typed says so only in the words of the
// exchange it cut short ("Lost DEVICE: reason"), which are read for it.
bool IsUnitLoss(const TraceRecord &record);

// The name of a verdict kind in a trace file ("finished", "port-lost"), and back.
const char *VerdictKindName(TraceRecord::VerdictKind kind);
bool VerdictKindFromName(const QString &name, TraceRecord::VerdictKind *kind);
