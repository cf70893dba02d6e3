#pragma once

// One record of a trace as one line of JSON, and back: the form that the
// trace file (tracefile.h) and the streaming reader (tracereader.h) share.

#include "monitor/tracerecord.h"

#include <QByteArray>
#include <QString>

// The record as one line of JSON, without the line break.
QByteArray TraceJsonLine(const TraceRecord &record);

// The latest "time" a trace may hold: the largest whole number a JSON number
// keeps exactly (2^53 - 1 ms, some 285,000 years of the clock).
constexpr qint64 MaxTraceTimeMs = (qint64(1) << 53) - 1;

// Reads one line of JSON back. On a fault returns false and says in
// *whatIsWrong what is wrong with the line ("\"bytes\" is not hex: ...").
bool ParseTraceJsonLine(const QByteArray &line, TraceRecord *record, QString *whatIsWrong);
