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

QByteArray TraceText(const QList<TraceRecord> &records);
