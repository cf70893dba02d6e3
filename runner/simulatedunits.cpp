/*
 * Starts simulated units one by one from a shared configuration and keeps those that started; the
 * first failure ends the loop, and earlier units stay in m_units.
 */
#include "runner/simulatedunits.h"

bool SimulatedUnits::start(int count, const CommSettingRecord &line, quint8 bccMode, QString *error)
{
    UnitConfig config;
    config.lineSettings = MakeSettings(line);
    config.bccMode = bccMode;
    for (int i = 0; i < count; ++i) {
        auto unit = std::make_unique<SimulatedUnit>(config);
        QString reason;
        if (!unit->start(&reason)) {
            *error = QStringLiteral("cannot start simulated unit %1: %2").arg(i + 1).arg(reason);
            return false;
        }
        m_units.push_back(std::move(unit));
    }
    return true;
}
