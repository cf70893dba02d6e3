#pragma once

// The unit on an existing serial device (a real port, or one side of a pty pair
// made by another program), set to the unit's line settings, raw, without flow
// control. A real line judges the host's settings by itself, so the channel
// reports none.

#include "sim/unitchannel.h"
#include "sim/unitlinesettings.h"

#include <QString>

class DeviceChannel : public UnitChannel {
public:
    DeviceChannel(const QString &path, const UnitLineSettings &settings);
    ~DeviceChannel() override;

    DeviceChannel(const DeviceChannel &) = delete;
    DeviceChannel &operator=(const DeviceChannel &) = delete;

    bool open(QString *error) override;

    int fd() const override { return device; }
    bool peerPresent() override { return device >= 0; }
    bool hostSettings(int *, int *) override { return false; }
    void discardOutput() override {}
    void hangUp() override;
    bool reconnect(QString *error) override;
    QString devicePath() const override { return path; }

private:
    QString path;
    UnitLineSettings settings;
    int device = -1;
};
