#include "pollingdevicewatcher.h"

PollingDeviceWatcher::PollingDeviceWatcher(int intervalMs, QObject *parent) : DeviceWatcher(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &DeviceWatcher::devicesMayHaveChanged);
    m_timer.start(intervalMs);
}
