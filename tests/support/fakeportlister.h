#pragma once

// A port list that the test sets and changes, and a watcher that the test
// fires: hot-plug without udev and without devices.

#include "link/devicewatcher.h"
#include "link/portlister.h"

#include <QSet>

class FakePortLister : public PortLister {
public:
    QList<SerialPortEntry> ports() const override { return list; }
    bool deviceExists(const QString &path) const override { return existing.contains(path); }

    QList<SerialPortEntry> list;
    QSet<QString> existing; // devices that are there without being listed (ptys)
};

class ManualDeviceWatcher : public DeviceWatcher {
    Q_OBJECT
public:
    using DeviceWatcher::DeviceWatcher;
    void fire() { emit devicesMayHaveChanged(); }
};

// A USB adapter as QSerialPortInfo and /dev/serial/by-id describe one.
SerialPortEntry UsbAdapter(const QString &kernelName, const QString &serialNumber);
