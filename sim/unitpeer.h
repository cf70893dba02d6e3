#pragma once

// What answers the host on the unit's line: the unit's protocol with its model
// (ModelPeer), or a recorded session played back (ReplayPeer). The line's
// thread gathers the host's blocks, hands each one here, paces what comes back
// onto the line and says when it is out; the peer keeps no line and no clock
// of its own, it is told the time.

#include <QByteArray>
#include <QList>
#include <QStringList>

// One block for the line, as the unit means to send it.
struct UnitSend {
    QByteArray block;
    int splitGapMs = -1; // 0 or more: in two pieces with this pause between
    bool hangUp = false; // close the line instead of sending
    bool reopen = false; // with hangUp: open the line again at once (a new pty on the same path)
    // 0 or more: this block begins this long after the end of the host's
    // block it answers, in place of the unit's reaction delay.
    int afterMs = -1;
};

class UnitPeer {
public:
    virtual ~UnitPeer() = default;

    // A block from the host at nowMs (since the unit started).
    virtual QList<UnitSend> blockReceived(const QByteArray &block, qint64 nowMs) = 0;
    // The blocks of the last call are on the line.
    virtual void sendsDone(qint64 nowMs) = 0;
    // Time passes; canAnnounce: the line is quiet and the host listens with
    // the unit's settings, so the unit may speak on its own.
    virtual QList<UnitSend> timePassed(qint64 nowMs, bool canAnnounce) = 0;
    // The next moment timePassed() has something to do, or -1.
    virtual qint64 wakeAtMs() const = 0;
    // True while something waits for a quiet line (the line looks again soon).
    virtual bool waitsForQuietLine() const = 0;
    // How long after the host's block an answer begins, unless it says otherwise.
    virtual int reactionDelayMs() const = 0;
    // Each turn of the line's thread, whether or not a host is there.
    virtual void tick(qint64 nowMs) = 0;
    // The line was lost: whatever exchange was under way is over.
    virtual void lineLost() = 0;
    // Notes for the transcript since the last call ("divergence at block 7 ...").
    virtual QStringList takeNotes() { return {}; }
};
