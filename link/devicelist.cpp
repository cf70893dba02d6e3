/*
 * Serves lookups from a stored list of ports, filled on construction and replaced by refresh,
 * which the watcher's signal also runs.
 */
#include "link/devicelist.h"

DeviceList::DeviceList(const PortLister &lister, std::unique_ptr<DeviceWatcher> watcher, QObject *parent)
    : QObject(parent), m_lister(lister), m_watcher(std::move(watcher)), m_ports(lister.ports())
{
    if (m_watcher)
        connect(m_watcher.get(), &DeviceWatcher::devicesMayHaveChanged, this, &DeviceList::refresh);
}

DeviceList::~DeviceList() = default;

std::optional<SerialPortEntry> DeviceList::find(const QString &path) const
{
    for (const SerialPortEntry &entry : m_ports)
        if (entry.isNamed(path))
            return entry;
    return std::nullopt;
}

bool DeviceList::isPresent(const QString &path) const
{
    // The lister is asked only when the stored list has no match.
    return find(path).has_value() || m_lister.deviceExists(path);
}

void DeviceList::refresh()
{
    QList<SerialPortEntry> now = m_lister.ports();
    if (now == m_ports)
        return;
    // Stored before the signal, so that a directly connected slot already reads the new list.
    m_ports = std::move(now);
    emit changed();
}
