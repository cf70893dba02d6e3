/*
 * Keeps one settings entry per Comm port and checks the range before each read or write, so a port
 * outside 1 to PortCount reads as empty and is not stored.
 */
#include "link/devicememory.h"

#include "link/portmap.h"

#include "core/plainsetting.h"

#include <QSettings>

DeviceMemory::DeviceMemory(QSettings &settings) : m_settings(settings) {}

QString DeviceMemory::device(int port) const
{
    if (port < 1 || port > PortMap::PortCount)
        return QString();
    return PlainSettingValue(m_settings, key(port)).toString();
}

void DeviceMemory::remember(int port, const QString &device)
{
    if (port < 1 || port > PortMap::PortCount)
        return;
    m_settings.setValue(key(port), device);
    // Written out now, so the choice does not depend on a later orderly exit.
    m_settings.sync();
}

bool DeviceMemory::any() const
{
    for (int port = 1; port <= PortMap::PortCount; ++port)
        if (!device(port).isEmpty())
            return true;
    return false;
}

QString DeviceMemory::key(int port)
{
    return QStringLiteral("devices/comm%1").arg(port);
}
