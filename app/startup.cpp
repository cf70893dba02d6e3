#include "app/startup.h"

#include "link/devicememory.h"
#include "ui/frmmain.h"

PortMap StartPortMap(const CommandLineOptions &options, const DeviceMemory &memory)
{
    PortMap map;
    for (int port = 1; port <= PortMap::PortCount; ++port) {
        const QString remembered = memory.device(port);
        if (!remembered.isEmpty())
            map.setDevice(port, remembered);
    }
    for (int port : options.portsGiven)
        map.setDevice(port, options.portMap.device(port));
    return map;
}

void ApplyStartChoices(frmMain &window, const CommandLineOptions &options)
{
    if (options.line) {
        window.menBaudrateValue_Click(options.line->baudrateIndex);
        window.menBitlengthValue_Click(options.line->bitlengthIndex);
        window.menParityValue_Click(options.line->parityIndex);
        window.menStopbitValue_Click(options.line->stopbitIndex);
    }
    if (options.bccLengthIndex)
        window.menBCClengthValue_Click(*options.bccLengthIndex);
}

bool OfferChooserAtStart(const CommandLineOptions &options, const DeviceMemory &memory)
{
    return options.chooseDeviceIfUnmapped && !options.simulate && options.portsGiven.isEmpty() && !memory.any();
}
