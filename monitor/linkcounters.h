#pragma once

// What went over the line since the port opened, counted from the engine's
// line events: blocks and bytes each way, attempts, NAKs and CANs each way,
// BCC errors and answers that never came.

#include "core/lineevent.h"
#include "core/protocolsettings.h"

#include <QString>
#include <QtGlobal>

struct LinkCounters {
    qint64 blocksSent = 0;
    qint64 bytesSent = 0;
    qint64 blocksReceived = 0;
    qint64 bytesReceived = 0;
    qint64 attempts = 0;     // command attempts: each begins with the tool's ENQ
    qint64 naksReceived = 0;
    qint64 naksSent = 0;
    qint64 cansReceived = 0;
    qint64 cansSent = 0;
    qint64 bccErrors = 0;
    qint64 timeouts = 0;     // waits that ended without an answer

    // Counts one event; the framing names the handshake's characters.
    void count(const LineEvent &event, const FramingSettings &framing);
    void reset() { *this = LinkCounters(); }

    // One line for the status bar:
    // "SD 12 blocks 345 B  RD 10 blocks 200 B  attempts 4  NAK in 1 out 0  CAN in 0 out 0  BCC errors 0  timeouts 1"
    QString summary() const;
};
