#pragma once

// When the runner's next command may go out. The unit must not be talked
// over, so a command waits for CharWait and a margin of quiet after the
// unit's last character. After the opening, after an exchange that did not end
// as the protocol foresees, and after any block since, that quiet counts from
// the latest block of either side (the unit may still be sending, or answer
// late). After an exchange that ended as foreseen (the unit's last block
// answered, nothing from it since), the unit's last character lies CharWait
// before the host took its block as whole, and the host's own last block
// (its ACK) followed that: the next command goes out as soon as that block has
// left the line. The unit takes the host's handshake characters one by one,
// so the two need no quiet between them.

#include "core/lineevent.h"
#include "core/linesettings.h"

class LineQuiet {
public:
    // Quiet beyond CharWait after the latest block, where the full quiet holds.
    static constexpr qint64 GapMarginMs = 20;

    LineQuiet(const LineSettings &line, int charWaitMs);

    // The port opened (or the run began) at nowMs: the full quiet from there.
    void opened(qint64 nowMs);
    // Every event of the line, as the engine raises it.
    void onEvent(const LineEvent &event);
    // A step's exchange is over; clean when it ended as the protocol foresees.
    void exchangeEnded(bool clean);

    // The earliest time at which the next command may go out; -1: at once.
    qint64 earliestStartMs() const;

    // One character on the line: start bit, data bits, parity and stop bits.
    static qint64 characterTimeUs(const LineSettings &line);

private:
    qint64 m_characterUs;
    qint64 m_charWaitMs;
    qint64 m_lastBlockMs = -1;     // the latest block of either side
    qint64 m_lastSentMs = -1;      // the host's latest block
    qint64 m_lastSentBytes = 0;    // and its length
    qint64 m_lastReceivedMs = -1;  // the unit's latest block, gathered CharWait after its last character
    bool m_cleanEnd = false;       // since the clean end of an exchange, nothing came
};
