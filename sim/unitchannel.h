#pragma once

// The byte channel that the unit speaks over: a file descriptor to poll, read
// and write, whether a host is at the far end, and what the line shows of the
// host's settings. PtyHost and DeviceChannel implement it. Used on the unit's
// thread only.

#include <QString>

class UnitChannel {
public:
    virtual ~UnitChannel() = default;

    // Opens the line; false with the reason when it cannot.
    virtual bool open(QString *error) = 0;

    // The descriptor to read and write (non-blocking), or -1 while hung up.
    virtual int fd() const = 0;
    // True when someone has the far end open.
    virtual bool peerPresent() = 0;
    // The host's baud rate and stop bits as the line shows them; false when
    // the line cannot tell (a real serial line judges them by itself).
    virtual bool hostSettings(int *baudRate, int *stopBits) = 0;
    // Drops what the unit wrote and the host has not read (a host that went away).
    virtual void discardOutput() = 0;

    virtual void hangUp() = 0;
    virtual bool reconnect(QString *error) = 0;
    virtual QString devicePath() const = 0;
};
