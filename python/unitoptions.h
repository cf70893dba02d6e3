#pragma once

// How a unit is opened from Python: the device as the runner names it (a
// serial device path, "sim" for a simulated unit in this process,
// "replay:TRACE" for a recorded session played back, or a network line), the
// line settings and the BCC mode, and the faults a simulated unit starts with.

#include "core/protocolsettings.h"

#include <QByteArray>
#include <QString>

struct UnitOptions {
    QString device;
    CommSettingRecord line;
    quint8 bccMode = 1;
    QByteArray faults; // "enq nak 2; data badbcc": only for "sim"
};
