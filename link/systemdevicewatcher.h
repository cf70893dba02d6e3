#pragma once

// The device watcher this system can give: the udev monitor where udev runs
// (in a build with libudev), else polling every PollingWatcher interval.
// It stands apart from DeviceWatcher, which the watchers derive from.

#include "link/devicewatcher.h"

#include <memory>

std::unique_ptr<DeviceWatcher> SystemDeviceWatcher();
