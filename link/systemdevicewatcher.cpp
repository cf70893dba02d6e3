/*
 * Prefers the udev watcher; a build without libudev, or a create() that gives null, ends with the
 * polling one.
 */
#include "link/systemdevicewatcher.h"

#include "link/pollingdevicewatcher.h"
#ifdef CARDTOOL_HAVE_LIBUDEV
#include "link/udevdevicewatcher.h"
#endif

std::unique_ptr<DeviceWatcher> SystemDeviceWatcher()
{
#ifdef CARDTOOL_HAVE_LIBUDEV
    if (std::unique_ptr<DeviceWatcher> udev = UdevDeviceWatcher::create())
        return udev;
#endif
    return std::make_unique<PollingDeviceWatcher>();
}
