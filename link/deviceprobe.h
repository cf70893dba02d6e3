#pragma once

// What a device is before the serial port opens it, and why it did not open:
// held by another program, not a serial device at all, or the system's reason
// with a hint of what to do (openhint.h).

#include "link/serialerror.h"

#include <QSerialPort>
#include <QString>

// The device is held: the description says so, the hint by whom where that can be found out.
SerialError PortInUse(const QString &device);

// Throws when another program holds the device or it is no serial device;
// else a descriptor to close once the port is open, or -1 with the reason the
// device did not open in *openError.
int ProbeSerialDevice(const QString &device, int *openError);

// Why port did not open device, with what the system shows about it.
SerialError PortOpenFailure(const QString &device, const QSerialPort &port, int probeError);
