/*
 * Chooses the device watcher: udev when its create() gives one, otherwise polling.
 */
#include "link/devicewatcher.h"

#include "link/pollingdevicewatcher.h"
#include "link/udevdevicewatcher.h"

std::unique_ptr<DeviceWatcher> DeviceWatcher::forThisSystem()
{
    if (std::unique_ptr<DeviceWatcher> udev = UdevDeviceWatcher::create())
        return udev;
    return std::make_unique<PollingDeviceWatcher>();
}
