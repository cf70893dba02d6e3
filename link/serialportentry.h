#pragma once

// One serial port of the system, as the device chooser and --list-ports show it.

#include <QString>
#include <QtGlobal>

struct SerialPortEntry {
    QString systemLocation; // the kernel's name: /dev/ttyUSB0
    QString stableName;     // its /dev/serial/by-id/ link, which keeps its name across plugging; may be empty
    QString description;    // "FT232R USB UART"
    QString manufacturer;   // "FTDI"
    QString serialNumber;
    bool hasIds = false;    // the vendor and product ids are known (USB)
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool busy = false;      // another program has it open or locked
    QString busyBy;         // who, where that can be found out: "minicom (pid 4242)"

    // The path to map a Comm entry to: the stable name where there is one.
    QString name() const { return stableName.isEmpty() ? systemLocation : stableName; }
    // "0403:6001", or the empty text without ids.
    QString vidPid() const
    {
        if (!hasIds)
            return QString();
        return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
    }
    // True for the entry of this path, by either of its names.
    bool isNamed(const QString &path) const { return path == systemLocation || (!stableName.isEmpty() && path == stableName); }

    bool operator==(const SerialPortEntry &other) const
    {
        return systemLocation == other.systemLocation && stableName == other.stableName
            && description == other.description && manufacturer == other.manufacturer
            && serialNumber == other.serialNumber && hasIds == other.hasIds && vendorId == other.vendorId
            && productId == other.productId && busy == other.busy && busyBy == other.busyBy;
    }
    bool operator!=(const SerialPortEntry &other) const { return !(*this == other); }
};
