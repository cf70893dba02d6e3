#pragma once

// A failed step in words, as the table and the JUnit failure show it: what
// was expected and what came, the message line, the message boxes, and the
// last blocks of its trace.

#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "runner/runrecord.h"

#include <QString>
#include <QStringList>

constexpr int DetailBlocks = 8; // the last blocks of a failed step that the reports quote

// With lastBlocks 0, no blocks: where a report quotes them apart (JUnit's <system-out>).
QStringList stepDetail(const StepRecord &step, const FramingSettings &framing, int lastBlocks = DetailBlocks);
// One event, its time counted from originMs, a block with the monitor's
// explaining note: "+  12 ms RD: 06  <ACK> accepted".
QString eventLine(const LineEvent &event, qint64 originMs, const FramingSettings &framing);
