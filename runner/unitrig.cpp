/*
 * Builds what one unit's session runs on, taking the control, clock and event pass from the
 * caller's line where given. A part is made and owned here only where the line leaves its pointer
 * null; the step limit and the session then use whichever exists.
 */
#include "runner/unitrig.h"

#include "engine/clock.h"
#include "engine/eventpass.h"
#include "engine/qteventpass.h"
#include "link/deviceserialcontrol.h"
#include "link/portmap.h"

namespace {

ResorceSettings settingsFor(const UnitTarget &target)
{
    ResorceSettings settings;
    settings.CommSetting = target.line;
    settings.CommSetting.Port = 1; // the port map puts the unit's device behind Comm 1
    settings.BCCMode = target.bccMode;
    return settings;
}

PortMap portMapFor(const UnitTarget &target)
{
    PortMap map;
    map.setDevice(1, target.device);
    return map;
}

} // namespace

// Members are built in the header's order: m_ownPass, m_limit and m_session dereference the owned
// parts, so these must stay declared before them.
UnitRig::UnitRig(const UnitTarget &target, const UnitSessionLine &line)
    : m_ownControl(line.control ? nullptr : std::make_unique<DeviceSerialControl>(portMapFor(target))),
      m_ownClock(line.clock ? nullptr : std::make_unique<SteadyClock>()),
      m_ownPass(line.eventPass ? nullptr : std::make_unique<QtEventPass>(line.clock ? *line.clock : *m_ownClock)),
      m_limit(line.clock ? *line.clock : *m_ownClock, line.eventPass ? *line.eventPass : *m_ownPass),
      m_session(line.control ? *line.control : *m_ownControl, m_window, m_window, m_boxes, &m_limit.clock(), &m_limit,
                settingsFor(target))
{
}
