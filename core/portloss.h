#pragma once

// A device that went away while its port was open, as the serial control saw
// it: which device and why. It travels as this value from the control to
// whoever shows it; each text of it is made from these two parts.

#include <QMetaType>
#include <QString>

struct PortLoss {
    QString device; // as the control names it: a device path, or a network line's address
    QString cause;  // "the device hung up", or the system's words for the failure

    // "Lost DEVICE: cause": the loss's message line and failure box, and the
    // reason of the exchange that it cut short.
    QString description() const;
    // "DEVICE: cause": what follows "Port lost: " on the monitor and "the unit
    // was lost: " in a run's records.
    QString deviceAndCause() const;
};

Q_DECLARE_METATYPE(PortLoss)
