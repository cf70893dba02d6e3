#pragma once

// What the tool remembers between runs in the user's settings (QSettings,
// organisation and application "cardtool"): the View options Timestamps and
// Explain and Control Characters by Name, and the number of lines the monitor keeps. Nothing of the line
// settings: every start begins with the defaults.

#include "monitor/monitorlog.h"

#include <QtGlobal>

struct ViewSettings {
    MonitorViewOptions options;
    qsizetype maximumLines = MonitorLog::DefaultMaximumLines;
};

ViewSettings LoadViewSettings();
void SaveViewOptions(const MonitorViewOptions &options);
