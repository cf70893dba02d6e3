/*
 * Turns udev's tty events into devicesMayHaveChanged. create() builds the context and the monitor
 * and returns null if a step fails; the object then owns both, and a notifier on the monitor's
 * descriptor calls readEvents() from the event loop.
 */
#include "link/udevdevicewatcher.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <libudev.h>

std::unique_ptr<UdevDeviceWatcher> UdevDeviceWatcher::create(const QString &udevControl)
{
    // Without the daemon the monitor would be quiet for ever.
    if (!QFileInfo::exists(udevControl))
        return nullptr;
    udev *context = udev_new();
    if (!context)
        return nullptr;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    // libudev wants the filter in place before receiving is enabled.
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::unique_ptr<UdevDeviceWatcher>(new UdevDeviceWatcher(context, monitor));
}

UdevDeviceWatcher::UdevDeviceWatcher(udev *context, udev_monitor *monitor)
    : m_udev(context),
      m_monitor(monitor),
      m_notifier(new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevDeviceWatcher::readEvents);
}

UdevDeviceWatcher::~UdevDeviceWatcher()
{
    // The notifier goes first, while the descriptor it watches is still open; releasing the
    // monitor closes it.
    delete m_notifier;
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
}

void UdevDeviceWatcher::readEvents()
{
    // Every waiting event is taken; one signal says the list may differ.
    bool any = false;
    // Each received device carries a reference that must be given back; null ends the loop.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        udev_device_unref(device);
        any = true;
    }
    if (any)
        emit devicesMayHaveChanged();
}
