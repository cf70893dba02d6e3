#pragma once

// How a run of the window starts from its command line: which device each
// Comm entry opens, which line settings and BCC length the Comm menu starts
// with, and whether the device chooser comes up at once.

#include "app/commandline.h"
#include "link/portmap.h"

class DeviceMemory;
class PortSession;

// The platform's defaults, then the devices chosen in earlier runs, then --port for this run.
PortMap StartPortMap(const CommandLineOptions &options, const DeviceMemory &memory);

// Stores the line settings and BCC length that --line and --bcc name in the
// session, as the Comm menu's entries would (the window's check marks follow);
// without them the session keeps its start-up defaults.
void ApplyStartChoices(PortSession &session, const CommandLineOptions &options);

// True when the chooser should come up at start: asked for, and nothing maps
// a device to any Comm entry (no earlier choice, no --port, no simulated unit).
bool OfferChooserAtStart(const CommandLineOptions &options, const DeviceMemory &memory);
