#pragma once

// A saved trace printed as text (cardtool --show-trace without a display, or
// with --text): the viewer's lines, written by the monitor log as the viewer
// writes them, step markers included, streamed record by record so that a
// trace of any size prints in constant memory. Explain and Timestamps as in
// the viewer; a step filter keeps only the steps whose title holds a text.

#include "monitor/monitorlog.h"

#include <QString>

#include <cstdio>

struct TracePrintOptions {
    MonitorViewOptions view;
    QString step; // only the steps whose title holds it (any case), markers and all; empty: everything
};

struct TracePrintResult {
    qint64 records = 0; // the records read (shown or not)
    qint64 shown = 0;   // of them, those the filter kept
    QString error;      // the trace's fault ("FILE:LINE: ..."), or the output's
};

TracePrintResult PrintTrace(const QString &path, const TracePrintOptions &options, std::FILE *out);
