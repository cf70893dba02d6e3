#pragma once

// A failed step in words, as the table and the JUnit failure show it: what
// was expected and what came, the message line, the message boxes, and the
// last blocks of its trace, each quoted from its one record.

#include "monitor/tracerecord.h"
#include "runner/steprecord.h"

#include <QString>
#include <QStringList>

// With lastBlocks 0, no blocks: where a report quotes them apart (JUnit's <system-out>).
QStringList stepDetail(const StepRecord &step, int lastBlocks = DetailBlocks);
// One record, its time counted from originMs: a block with its note
// ("+  12 ms RD: 06  <ACK> accepted"), or a verdict with its line and note
// ("+1000 ms -- no answer in 1000 ms").
QString eventLine(const TraceRecord &record, qint64 originMs);
