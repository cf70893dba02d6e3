#pragma once

// A pseudo-terminal pair for the unit: the unit works the master side, the host
// opens the slave through a stable link in a private temporary folder
// (/tmp/cardunit-XXXXXX/ttySIM0). The pty is raw, without echo and without
// software flow control. hangUp() closes the master, so that the host's reads
// fail as when a cable is pulled; reconnect() makes a new pair and points the
// link at it.
//
// What a Linux pty keeps of the host's settings: the master sees the slave's
// termios, of which the baud rate and the stop bits are as the host set them
// (the driver forces 8 data bits and no parity). When no one has the slave open,
// polling the master reports a hang-up.

#include "sim/unitchannel.h"
#include "sim/unitlinesettings.h"

#include <QString>

class PtyHost : public UnitChannel {
public:
    explicit PtyHost(const UnitLineSettings &settings);
    ~PtyHost() override; // closes the pty, removes the link and its folder

    PtyHost(const PtyHost &) = delete;
    PtyHost &operator=(const PtyHost &) = delete;

    bool open(QString *error) override;

    int fd() const override { return master; }
    bool peerPresent() override;
    bool hostSettings(int *baudRate, int *stopBits) override;
    void discardOutput() override;
    void hangUp() override;
    bool reconnect(QString *error) override;
    QString devicePath() const override { return linkPath; }

    // The slave's own name (/dev/pts/N), which changes at each reconnect.
    QString slavePath() const { return slaveName; }

private:
    bool openPair(QString *error);

    UnitLineSettings settings;
    int master = -1;
    QString folder;
    QString linkPath;
    QString slaveName;
};
