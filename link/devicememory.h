#pragma once

// The devices chosen for the Comm entries in the window, remembered between
// runs in the user's settings (QSettings: ~/.config/cardtool/cardtool.conf).
// Only the choice of device is kept; the line settings start at their defaults
// every run.

#include <QString>

class QSettings;

class DeviceMemory {
public:
    // The settings must outlive the memory.
    explicit DeviceMemory(QSettings &settings);

    // The device remembered for Comm port (1 to 4); empty when none is.
    QString device(int port) const;
    void remember(int port, const QString &device);
    // True when at least one Comm entry has a remembered device.
    bool any() const;

private:
    static QString key(int port);
    QSettings &m_settings;
};
