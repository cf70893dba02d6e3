#pragma once

// Raises devicesMayHaveChanged at a fixed interval, for systems without udev.
// Half a second keeps a device that comes or goes within about a second of the
// window, at the cost of one listing of the ports.

#include "devicewatcher.h"

#include <QTimer>

class PollingDeviceWatcher : public DeviceWatcher {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 500;

    explicit PollingDeviceWatcher(int intervalMs = DefaultIntervalMs, QObject *parent = nullptr);

private:
    QTimer m_timer;
};
