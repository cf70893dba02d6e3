#pragma once

// The trace as text: the monitor's lines of every block in HEX, each with its
// time of day and the gap since the block before, the notes indented below.
// Lines end with LF; nothing is cut, however long a block.
//
//   14:03:07.250         SD:05
//      <ENQ> attempt 1 of 3
//   14:03:07.262  +0.012 RD:06
//      <ACK> accepted

#include "monitor/tracerecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

QByteArray TraceText(const QList<TraceRecord> &records);

// What one record says in words, on one line, as the reports and the trace's
// page quote it: a verdict's line and its note; a block's note. Lines of a
// note are joined with "; ", a message line's two lines with " / ". The
// bytes are Latin-1, as the trace keeps them.
QString RecordWords(const TraceRecord &record);
