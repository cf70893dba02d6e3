#pragma once

// For systems without udev: looks at the device nodes at a fixed interval and
// raises devicesMayHaveChanged when they differ from the last look. Half a
// second keeps a device that comes or goes within about a second of the
// window. The look is cheap (the names of /dev/tty* and /dev/serial/by-id);
// the full listing of the ports, which probes devices, runs only on a change.

#include "link/devicewatcher.h"

#include <QStringList>
#include <QTimer>

#include <functional>

class PollingDeviceWatcher : public DeviceWatcher {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 500;
    using Look = std::function<QStringList()>;

    explicit PollingDeviceWatcher(int intervalMs = DefaultIntervalMs, Look look = deviceNodes,
                                  QObject *parent = nullptr);

    // The serial device nodes and stable names there are now.
    static QStringList deviceNodes();

private:
    void lookAgain();

    Look m_look;
    QStringList m_last;
    QTimer m_timer;
};
