#pragma once

// What the monitor leaves out on the operator's request: the handshake's
// one-character blocks (ENQ, ACK, EOT; a NAK or CAN always shows, it tells of
// trouble), or every block of one direction. A block left out takes its
// explaining note with it; verdicts and unmarked notes always show. The
// trace keeps every block whatever the monitor shows.

#include "core/protocolsettings.h"

#include <QByteArray>

struct MonitorFilter {
    enum class Direction {
        Both,
        SentOnly,     // only the SD: lines
        ReceivedOnly, // only the RD: lines
    };
    bool hideHandshake = false;
    Direction direction = Direction::Both;

    bool isActive() const { return hideHandshake || direction != Direction::Both; }
    // Whether a block sent (or received) with these bytes is shown.
    bool shows(bool sent, const QByteArray &block, const FramingSettings &framing) const;
};
