#pragma once

// Where the list of the system's serial ports comes from. SystemPortLister
// asks the system; tests give a list of their own and change it.

#include "link/serialportentry.h"

#include <QList>
#include <QString>

class PortLister {
public:
    virtual ~PortLister() = default;
    // The serial ports there are now, in a stable order.
    virtual QList<SerialPortEntry> ports() const = 0;
    // True when the path leads to a device now, listed or not (a pseudo-terminal is never listed).
    virtual bool deviceExists(const QString &path) const = 0;
};
