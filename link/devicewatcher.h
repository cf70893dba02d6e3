#pragma once

// Tells when serial devices may have come or gone. The udev monitor hears the
// kernel's events at once; where udev is missing (a container, a minimal
// system) the list is polled instead. Tests raise the signal themselves.

#include <QObject>

#include <memory>

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The udev monitor where udev runs (in a build with libudev), else polling
    // every PollingWatcher interval.
    static std::unique_ptr<DeviceWatcher> forThisSystem();

signals:
    void devicesMayHaveChanged();
};
