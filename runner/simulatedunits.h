#pragma once

// The simulated units of "cardtool run --simulate N": each on a pty of its
// own, in this process, at the sequence's line settings and BCC mode.

#include "core/protocolsettings.h"
#include "sim/simulatedunit.h"

#include <QString>

#include <memory>
#include <vector>

class SimulatedUnits {
public:
    // Starts count units; false with the reason when one does not start.
    bool start(int count, const CommSettingRecord &line, quint8 bccMode, QString *error);
    int count() const { return int(m_units.size()); }
    SimulatedUnit &unit(int index) { return *m_units.at(size_t(index)); }

private:
    std::vector<std::unique_ptr<SimulatedUnit>> m_units;
};
