/*
 * Each function here lays one layer of choices over another: whatever the command line leaves out
 * keeps the value that was already in place.
 */
#include "app/startup.h"

#include "core/menuvalues.h"
#include "link/devicememory.h"
#include "session/portsession.h"

PortMap StartPortMap(const CommandLineOptions &options, const DeviceMemory &memory)
{
    PortMap map;
    for (int port = 1; port <= PortMap::PortCount; ++port) {
        const QString remembered = memory.device(port);
        // An empty name means nothing was remembered for this entry, so the platform's default
        // stays.
        if (!remembered.isEmpty())
            map.setDevice(port, remembered);
    }
    // This loop runs last so that --port wins: with ports 1 and 2 remembered and only 2 given,
    // entry 1 keeps the remembered device.
    for (int port : options.portsGiven)
        map.setDevice(port, options.portMap.device(port));
    return map;
}

void ApplyStartChoices(PortSession &session, const CommandLineOptions &options)
{
    if (options.line) {
        session.setBaudrate(MenuValues::baudrateForIndex(options.line->baudrateIndex));
        session.setBitlength(MenuValues::bitlengthForIndex(options.line->bitlengthIndex));
        session.setParity(MenuValues::parityForIndex(options.line->parityIndex));
        session.setStopbit(MenuValues::stopbitForIndex(options.line->stopbitIndex));
    }
    // Tests presence, not value, so index 0 is applied too.
    if (options.bccLengthIndex)
        session.setBccMode(MenuValues::bccModeForIndex(*options.bccLengthIndex));
}

bool OfferChooserAtStart(const CommandLineOptions &options, const DeviceMemory &memory)
{
    return options.chooseDeviceIfUnmapped && !options.simulate && options.portsGiven.isEmpty() && !memory.any();
}
