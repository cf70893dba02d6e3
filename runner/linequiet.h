#pragma once

// When the runner's next command may go out. The unit must see each block on
// its own and must not be talked over, so a command waits for quiet on the
// line: CharWait and a margin after the latest block, as after the opening.
// After an exchange that ended as the protocol foresees (the unit's last
// block answered, nothing from it since), the line has been quiet since the
// unit's last character for longer than CharWait already: the next command
// only keeps the host's own last block apart from it, by that block's time
// on the line and a few character times of quiet, so that the unit takes the
// two for two blocks.

#include "core/lineevent.h"
#include "core/linesettings.h"

class LineQuiet {
public:
    // Quiet beyond CharWait after an abnormal end or the unit's own blocks.
    static constexpr qint64 GapMarginMs = 20;
    // Character times of quiet between the host's last block and the next command.
    static constexpr int SeparationCharacters = 8;
    // The separation is never shorter than this, on however fast a line.
    static constexpr qint64 MinimumSeparationUs = 3000;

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
    bool m_cleanEnd = false;       // since the clean end of an exchange, nothing came
};
