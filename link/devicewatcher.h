#pragma once

// Tells when serial devices may have come or gone. The udev monitor hears the
// kernel's events at once; where udev is missing (a container, a minimal
// system) the list is polled instead (systemdevicewatcher.h picks one). Tests
// raise the signal themselves.

#include <QObject>

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void devicesMayHaveChanged();
};
