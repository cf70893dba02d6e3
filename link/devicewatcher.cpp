#include "devicewatcher.h"

#include "pollingdevicewatcher.h"
#include "udevdevicewatcher.h"

std::unique_ptr<DeviceWatcher> DeviceWatcher::forThisSystem()
{
    if (std::unique_ptr<DeviceWatcher> udev = UdevDeviceWatcher::create())
        return udev;
    return std::make_unique<PollingDeviceWatcher>();
}
