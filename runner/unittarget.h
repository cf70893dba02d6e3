#pragma once

// One unit that a run drives: its name in the reports, its device and line.

#include "core/protocolsettings.h"

#include <QString>

class FaultQueue;
class ReplayUnit;
class SimulatedUnit;

struct UnitTarget {
    QString name;
    QString device;
    CommSettingRecord line;
    quint8 bccMode = 1;
    // The simulated unit behind the device, whose faults the steps arm; else nullptr.
    SimulatedUnit *simulated = nullptr;
    // A simulated unit without a front of its own (a bench's, in virtual
    // time): the queue its protocol takes faults from, which the steps arm
    // as they would on a simulated unit's front; else nullptr.
    FaultQueue *faults = nullptr;
    // Nothing reads the simulated unit's transcript: it is cleared after each
    // step, so that a long run does not keep every block in it.
    bool dropTranscript = false;
    // The replayed session behind the device, which the host must keep to; else nullptr.
    ReplayUnit *replay = nullptr;
    // A replay that the run left before its end fails (--replay-to-end).
    bool replayToEnd = false;
};
