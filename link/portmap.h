#pragma once

// Which device each "Comm N" (N 1 to 4) opens. The defaults are the platform's
// conventional names (COM1.. on Windows, /dev/ttyS0.. on Linux); the command
// line overrides any entry with --port N=DEVICE.

#include <QString>

#include <array>

class PortMap {
public:
    static constexpr int PortCount = 4;

    PortMap(); // the platform's defaults

    // The device for port number 1 to 4; the empty text for any other number.
    QString device(int port) const;
    void setDevice(int port, const QString &device);

    // Applies one "N=DEVICE" mapping. False, with the reason in *error, for a
    // malformed text, an N outside 1 to 4 or an empty device.
    bool applyMapping(const QString &mapping, QString *error);

    static QString defaultDevice(int port);

private:
    std::array<QString, PortCount> m_devices;
};
