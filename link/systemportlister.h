#pragma once

// The system's serial ports: what QSerialPortInfo finds, with each port's
// stable name from /dev/serial/by-id and whether another program holds it.
// Nothing is opened to find out, so that listing never disturbs a device.

#include "link/deviceholders.h"
#include "link/portlister.h"

#include <QHash>

class SystemPortLister : public PortLister {
public:
    explicit SystemPortLister(const QString &byIdDir = QStringLiteral("/dev/serial/by-id"),
                              const DeviceHolderFinder &finder = DeviceHolderFinder());

    QList<SerialPortEntry> ports() const override;
    bool deviceExists(const QString &path) const override;

    // The links in a by-id folder by the device they lead to (canonical path -> link).
    // Links whose device is gone are left out.
    static QHash<QString, QString> stableNames(const QString &byIdDir);

private:
    QString m_byIdDir;
    DeviceHolderFinder m_finder;
};
