#pragma once

// The unit's side of the line protocol as a state machine without a line or a
// clock: it is given each block that the host sent and the time, and says what
// goes back. The caller paces the blocks onto the line and tells it when they
// are out (sendsDone), which is when its waits for the host begin.
//
// Host's command:  ENQ -> ACK;  frame -> ACK (NAK when STX, ETX or BCC is
// wrong);  EOT -> ACK, or ACK ENQ when the command has data. Then, after the
// host's ACK (within 1000 ms), the data frame; NAK -> the frame again, CAN ->
// dropped, ACK -> EOT, then the host's ACK ends it. A new ENQ restarts at any
// point; anything else unexpected is ignored.
// Announcement (only from idle): ENQ -> host ACK -> "DH" frame -> ... -> EOT.

#include "sim/faultqueue.h"
#include "sim/unitpeer.h"
#include "sim/unitstate.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <optional>

class UnitProtocol {
public:
    static constexpr int AnswerWaitMs = 1000;  // for the host's ACK to the unit's blocks
    static constexpr int HostStepWaitMs = 2000; // for the host's frame or EOT after an ACK
    static constexpr int AnnounceTries = 3;     // ENQs before an announcement is given up

    // The protocol takes its faults from the queue and carries commands out on
    // the unit's state, in the state's framing at the time of each block.
    UnitProtocol(FaultQueue &faults, UnitState &unit);

    // A block from the host at nowMs (since the unit started).
    QList<UnitSend> blockReceived(const QByteArray &block, qint64 nowMs);
    // The blocks of the last call are on the line: a wait for the host begins.
    void sendsDone(qint64 nowMs);
    // Time passes: a wait that ran out, or an announcement that can begin now
    // (canAnnounce: the line is up and the host listens with the unit's settings).
    QList<UnitSend> timePassed(qint64 nowMs, bool canAnnounce);
    // The next moment timePassed() has something to do, or -1.
    qint64 deadlineMs() const;

    // The data of a "DH" frame to announce once the line is idle.
    void queueAnnouncement(const QByteArray &data);
    int pendingAnnouncements() const { return int(announcements.size()); }

    bool isIdle() const { return state == State::Idle; }
    // The line was lost: back to idle, data dropped (announcements stay queued).
    void reset();

private:
    enum class State {
        Idle,
        AwaitFrame,    // ACK sent to the host's ENQ
        AwaitEot,      // ACK sent to the host's frame
        AwaitDataAck,  // ACK ENQ sent to the host's EOT
        AnnounceEnq,   // the unit's own ENQ sent
        AwaitFrameAck, // data frame sent
        AwaitEotAck,   // the unit's EOT sent
    };

    QList<UnitSend> hostEnq(const UnitFraming &framing);
    QList<UnitSend> hostFrame(const QByteArray &frame, const UnitFraming &framing);
    QList<UnitSend> hostEot(const UnitFraming &framing, qint64 nowMs);
    QList<UnitSend> sendDataFrame(const UnitFraming &framing);
    // A refusing fault (NAK, CAN, DLE, hang-up) as the block that replaces the answer.
    static bool isRefusal(FaultKind kind);
    static UnitSend refusal(FaultKind kind, const UnitFraming &framing);
    // The normal answer, shaped by a garbling or splitting fault if one struck.
    static UnitSend shaped(const QByteArray &normal, const std::optional<Fault> &fault);
    void enter(State next, int waitMs);
    void endExchange(); // back to idle; a broken announcement goes back in the queue

    static QByteArray ack(const UnitFraming &framing);
    static QByteArray ackEnq(const UnitFraming &framing);
    static QByteArray nak(const UnitFraming &framing);
    static QByteArray can(const UnitFraming &framing);

    FaultQueue &faults;
    UnitState &unit;
    State state = State::Idle;
    int pendingWaitMs = -1; // begins when the blocks are out
    qint64 deadline = -1;
    QByteArray command;     // the host's command, awaiting its EOT
    QByteArray dataText;    // response code and data of the data frame
    bool announcing = false; // the data road belongs to an announcement
    int announceTry = 0;
    std::deque<QByteArray> announcements;
};

// The protocol and the unit's model as the line's peer: card changes and the
// end of a holding time become announcements.
class ModelPeer : public UnitPeer {
public:
    ModelPeer(FaultQueue &faults, UnitState &unit) : unit(unit), protocol(faults, unit) {}

    QList<UnitSend> blockReceived(const QByteArray &block, qint64 nowMs) override
    {
        return protocol.blockReceived(block, nowMs);
    }
    void sendsDone(qint64 nowMs) override { protocol.sendsDone(nowMs); }
    QList<UnitSend> timePassed(qint64 nowMs, bool canAnnounce) override
    {
        return protocol.timePassed(nowMs, canAnnounce);
    }
    qint64 wakeAtMs() const override;
    bool waitsForQuietLine() const override { return protocol.isIdle() && protocol.pendingAnnouncements() > 0; }
    int reactionDelayMs() const override { return unit.reactionDelayMs(); }
    void tick(qint64 nowMs) override;
    void lineLost() override { protocol.reset(); }

private:
    UnitState &unit;
    UnitProtocol protocol;
};
