#pragma once

// One unit that a run drives: its name in the reports, its device and line.

#include "core/protocolsettings.h"

#include <QString>

class ReplayUnit;
class SimulatedUnit;

struct UnitTarget {
    QString name;
    QString device;
    CommSettingRecord line;
    quint8 bccMode = 1;
    // The simulated unit behind the device, whose faults the steps arm; else nullptr.
    SimulatedUnit *simulated = nullptr;
    // The replayed session behind the device, which the host must keep to; else nullptr.
    ReplayUnit *replay = nullptr;
};
