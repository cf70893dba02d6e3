#pragma once

// The serial ports of the system as they are now, kept up to date: listed
// again whenever the watcher says devices may have changed, with changed()
// raised only when the list did change.

#include "link/devicewatcher.h"
#include "link/portlister.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class DeviceList : public QObject {
    Q_OBJECT
public:
    // The lister must outlive the list; the watcher may be null (listing only on refresh()).
    DeviceList(const PortLister &lister, std::unique_ptr<DeviceWatcher> watcher, QObject *parent = nullptr);
    ~DeviceList() override;

    QList<SerialPortEntry> ports() const { return m_ports; }
    // The listed port that a path names, by its kernel name or its stable name.
    std::optional<SerialPortEntry> find(const QString &path) const;
    // True when the path leads to a device now: a listed port or any other device (a pty).
    bool isPresent(const QString &path) const;

public slots:
    void refresh();

signals:
    void changed();

private:
    const PortLister &m_lister;
    std::unique_ptr<DeviceWatcher> m_watcher;
    QList<SerialPortEntry> m_ports;
};
