#pragma once

// The udev monitor: the events of the tty subsystem, after udev's rules have
// run (so that the /dev/serial/by-id links exist), read on the window's thread
// through a QSocketNotifier.

#include "link/devicewatcher.h"

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class UdevDeviceWatcher : public DeviceWatcher {
    Q_OBJECT
public:
    // Null where udev does not run (no /run/udev/control) or its monitor cannot be had.
    static std::unique_ptr<UdevDeviceWatcher> create(const QString &udevControl = QStringLiteral("/run/udev/control"));
    ~UdevDeviceWatcher() override;

private:
    UdevDeviceWatcher(udev *context, udev_monitor *monitor);
    void readEvents();

    udev *m_udev;
    udev_monitor *m_monitor;
    QSocketNotifier *m_notifier;
};
