#pragma once

// The trace writer's own form of a record line (TraceJsonLine: its keys in
// its order, no blanks, bytes as hex, texts with its escapes), read straight
// into the record, without a JSON document on the way. Anything else (another
// order, blanks, a step marker, an escape the writer never writes, a fault) is
// left to the general reader, ParseTraceJsonLine, which gives the same record
// for every line that this one takes.

#include "monitor/tracerecord.h"

// True with the record when the line is in the writer's form; the line may
// end in one LF. False leaves the record in an undefined state.
bool ParseWrittenTraceLine(const char *begin, const char *end, TraceRecord *record);

// With CARDTOOL_TRACE_CROSSCHECK in the environment (the tests set it), a
// line that the fast path takes is read by the general reader too, and a
// line the writer writes by both; they must give the same record, or the
// program ends saying which line. Without it, nothing is done.
void CrossCheckTraceLine(const QByteArray &line, const TraceRecord *fast);
