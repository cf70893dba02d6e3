#pragma once

// A session's trace saved to a file at once, in the form its name asks for.

#include "monitor/traceheader.h"
#include "monitor/tracerecord.h"

#include <QList>
#include <QString>

// JSON Lines (the header first) for a name ending in .jsonl or .json, else the monitor's lines
// with their times. False, with *error, when the file cannot be written.
bool SaveTrace(const QString &path, const TraceHeader &header, const QList<TraceRecord> &records,
               QString *error);
