#pragma once

// What the tool remembers between runs in the user's settings (QSettings,
// organisation and application "cardtool"): the View options Timestamps and
// Explain and Control Characters by Name, and the number of lines the monitor keeps. Nothing of the line
// settings: every start begins with the defaults.

#include "monitor/monitorlog.h"

#include <QtGlobal>

class QSettings;

struct ViewSettings {
    MonitorViewOptions options;
    qsizetype maximumLines = MonitorLog::DefaultMaximumLines;
};

ViewSettings LoadViewSettings();
// The same from the given settings (a file of any content: what is not a
// sane value is taken as the default).
ViewSettings ReadViewSettings(const QSettings &settings);
void SaveViewOptions(const MonitorViewOptions &options);
