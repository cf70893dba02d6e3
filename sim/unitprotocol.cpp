/*
 * Runs the unit's end of the handshake as a state machine and joins it to the card model as one
 * peer for the line. A host block enters through blockReceived(), which picks a step by state; the
 * step may take a fault that replaces or distorts its answer, sets the next state through enter()
 * and returns what to send. A wait set by enter() counts only from sendsDone(), and timePassed()
 * acts when it runs out. Card changes are queued by tick() and sent from idle by timePassed().
 */
#include "sim/unitprotocol.h"

#include "core/controlcharacters.h"
#include "core/frameparser.h"
#include "sim/unitframe.h"

#include <algorithm>

namespace {

// A stray handshake character, alone or followed by CR.
bool isHandshake(ControlAnswer answer)
{
    return answer == ControlAnswer::ACK || answer == ControlAnswer::NAK || answer == ControlAnswer::CAN
           || answer == ControlAnswer::EOT || answer == ControlAnswer::DLE;
}

// A control answer: the character, followed by CR in the CR variant.
QByteArray withCr(char control, const UnitFraming &framing)
{
    QByteArray answer(1, control);
    if (framing.crAnswers)
        answer += ControlCharacter::CR;
    return answer;
}

// What a garbled answer looks like: no handshake character and no STX first.
const QByteArray garbageBytes("\xFE\x7F\x3A\x81\x00\xC5", 6);

} // namespace

UnitProtocol::UnitProtocol(FaultQueue &faults, UnitState &unit) : faults(faults), unit(unit) {}

QList<UnitSend> UnitProtocol::blockReceived(const QByteArray &block, qint64 nowMs)
{
    const UnitFraming framing = unit.framing();
    const ControlAnswer control = ClassifyControl(block);
    if (control == ControlAnswer::ENQ)
        return hostEnq(framing);

    switch (state) {
    case State::Idle:
        break;
    case State::AwaitFrame:
        // Whatever comes in the frame's place is judged as the frame (NAK
        // when it is no good); only a stray handshake character is ignored.
        if (!isHandshake(control))
            return hostFrame(block, framing);
        break;
    case State::AwaitEot:
        if (control == ControlAnswer::EOT)
            return hostEot(framing, nowMs);
        break;
    case State::AwaitDataAck:
    case State::AnnounceEnq:
        if (control == ControlAnswer::ACK)
            return sendDataFrame(framing);
        break;
    case State::AwaitFrameAck:
        if (control == ControlAnswer::ACK) {
            announcing = false; // delivered: an interruption from here on loses nothing
            enter(State::AwaitEotAck, AnswerWaitMs);
            return {UnitSend{QByteArray(1, ControlCharacter::EOT)}};
        }
        // dataText is kept until the exchange ends, so the frame can be built anew; each repeat
        // asks the fault queue again.
        if (control == ControlAnswer::NAK)
            return sendDataFrame(framing);
        if (control == ControlAnswer::CAN) {
            announcing = false; // the host cancelled it: dropped, not repeated
            endExchange();
        }
        break;
    case State::AwaitEotAck:
        if (control == ControlAnswer::ACK || control == ControlAnswer::NAK)
            endExchange();
        break;
    }
    return {}; // anything unexpected is ignored
}

void UnitProtocol::sendsDone(qint64 nowMs)
{
    // The wait runs from the end of sending, not from the decision to send: 1000 ms pending and a
    // call at 5000 give a deadline of 6000. Clearing it keeps a second call from moving the
    // deadline.
    if (pendingWaitMs >= 0) {
        deadline = nowMs + pendingWaitMs;
        pendingWaitMs = -1;
    }
}

QList<UnitSend> UnitProtocol::timePassed(qint64 nowMs, bool canAnnounce)
{
    if (deadline >= 0 && nowMs >= deadline) {
        deadline = -1;
        // announceTry is 1 after the first ENQ, so the second and third go out here, and when the
        // third wait runs out the announcement is given up below.
        if (state == State::AnnounceEnq && announceTry < AnnounceTries) {
            ++announceTry;
            pendingWaitMs = AnswerWaitMs;
            return {UnitSend{QByteArray(1, ControlCharacter::ENQ)}};
        }
        // No answer in time: the exchange is over. An announcement that the
        // host never took up is given up rather than tried for ever.
        if (state == State::AnnounceEnq || state == State::AwaitFrameAck)
            announcing = false;
        // announcing has to be cleared before this, or endExchange() would put the text back at
        // the front of the queue. Leaving the unit idle lets the next announcement begin in this
        // same call.
        endExchange();
    }
    if (state == State::Idle && canAnnounce && !announcements.empty()) {
        // The text leaves the queue while it is under way; announcing tells endExchange() to
        // return it if the exchange breaks off.
        dataText = announcements.front();
        announcements.pop_front();
        announcing = true;
        announceTry = 1;
        enter(State::AnnounceEnq, AnswerWaitMs);
        return {UnitSend{QByteArray(1, ControlCharacter::ENQ)}};
    }
    return {};
}

qint64 UnitProtocol::deadlineMs() const
{
    return deadline;
}

void UnitProtocol::queueAnnouncement(const QByteArray &data)
{
    // A person at the unit cannot outrun the line by much; keep the queue short.
    constexpr std::size_t queueLimit = 16;
    // When the queue is full the newest is dropped and the older ones keep their order.
    // endExchange() does not check the limit, so a returned announcement can make 17.
    if (announcements.size() < queueLimit)
        announcements.push_back("DH" + data);
}

void UnitProtocol::reset()
{
    endExchange();
}

QList<UnitSend> UnitProtocol::hostEnq(const UnitFraming &framing)
{
    const std::optional<Fault> fault = faults.take(FaultPlace::Enq);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {}; // not heard: whatever the unit was doing goes on
    // This comes before the refusal too, so a refused ENQ still ends the old exchange and returns
    // a broken announcement to the queue.
    endExchange(); // a new ENQ restarts the exchange
    if (fault && isRefusal(fault->kind))
        return {refusal(fault->kind, framing)};
    enter(State::AwaitFrame, HostStepWaitMs);
    return {shaped(ack(framing), fault)};
}

QList<UnitSend> UnitProtocol::hostFrame(const QByteArray &frame, const UnitFraming &framing)
{
    const std::optional<Fault> fault = faults.take(FaultPlace::Frame);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {};
    if (fault && isRefusal(fault->kind)) {
        endExchange();
        return {refusal(fault->kind, framing)};
    }
    QByteArray text;
    // A bad frame leaves the unit in AwaitFrame with a fresh wait, so the host can send it again
    // without a new ENQ.
    if (!UnitFrame::check(frame, framing.bccMode, &text)) {
        enter(State::AwaitFrame, HostStepWaitMs);
        return {shaped(nak(framing), fault)};
    }
    command = text;
    enter(State::AwaitEot, HostStepWaitMs);
    return {shaped(ack(framing), fault)};
}

QList<UnitSend> UnitProtocol::hostEot(const UnitFraming &framing, qint64 nowMs)
{
    const std::optional<Fault> fault = faults.take(FaultPlace::Eot);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {};
    if (fault && isRefusal(fault->kind)) {
        endExchange(); // refused: the command is not carried out
        return {refusal(fault->kind, framing)};
    }
    // From here on the command has been carried out, even when shaped() then garbles the answer.
    // An EOT that was not heard returns above with the command kept, so a repeated EOT can still
    // carry it out.
    const UnitAnswer answer = unit.execute(command, nowMs);
    command.clear();
    if (!answer.hasData) {
        enter(State::Idle, -1);
        return {shaped(ack(framing), fault)};
    }
    dataText = answer.text();
    announcing = false;
    enter(State::AwaitDataAck, AnswerWaitMs);
    return {shaped(ackEnq(framing), fault)};
}

QList<UnitSend> UnitProtocol::sendDataFrame(const UnitFraming &framing)
{
    const std::optional<Fault> fault = faults.take(FaultPlace::DataFrame);
    if (fault && isRefusal(fault->kind)) {
        announcing = false; // refused instead of sent: dropped
        endExchange();
        return {refusal(fault->kind, framing)};
    }
    enter(State::AwaitFrameAck, AnswerWaitMs);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {}; // lost on the line: the unit waits as if it had sent it

    UnitFrame::BccForm form = UnitFrame::BccForm::Right;
    if (fault && fault->kind == FaultKind::BadBcc)
        form = UnitFrame::BccForm::Wrong;
    else if (fault && fault->kind == FaultKind::LowerHex)
        form = UnitFrame::BccForm::LowerHex;
    else if (fault && fault->kind == FaultKind::NoFinalCr)
        form = UnitFrame::BccForm::NoFinalCr;
    return {shaped(UnitFrame::build(dataText, framing.bccMode, form), fault)};
}

bool UnitProtocol::isRefusal(FaultKind kind)
{
    return kind == FaultKind::Nak || kind == FaultKind::Can || kind == FaultKind::Dle
           || kind == FaultKind::HangUp;
}

UnitSend UnitProtocol::refusal(FaultKind kind, const UnitFraming &framing)
{
    switch (kind) {
    case FaultKind::Nak:
        return UnitSend{nak(framing)};
    case FaultKind::Can:
        return UnitSend{can(framing)};
    case FaultKind::Dle:
        return UnitSend{QByteArray(1, ControlCharacter::DLE)};
    default:
        break;
    }
    // Reached for HangUp, the one kind left of those isRefusal() admits. The block stays empty
    // because the line is closed instead.
    UnitSend hangUp;
    hangUp.hangUp = true;
    return hangUp;
}

UnitSend UnitProtocol::shaped(const QByteArray &normal, const std::optional<Fault> &fault)
{
    if (fault && fault->kind == FaultKind::Garbage)
        return UnitSend{garbageBytes};
    UnitSend send{normal};
    if (fault && fault->kind == FaultKind::SplitBlock)
        send.splitGapMs = fault->gapMs;
    return send;
}

void UnitProtocol::enter(State next, int waitMs)
{
    state = next;
    // The old wait is dropped at once, so it cannot end the new state while the answer is still
    // being sent. Idle has no wait, whatever waitMs says.
    deadline = -1;
    pendingWaitMs = next == State::Idle ? -1 : waitMs;
}

void UnitProtocol::endExchange()
{
    // Front, not back, so the broken announcement is the next to go and card changes keep their
    // order. This must come before dataText is cleared.
    if (announcing)
        announcements.push_front(dataText);
    announcing = false;
    command.clear();
    dataText.clear();
    enter(State::Idle, -1);
}

QByteArray UnitProtocol::ack(const UnitFraming &framing)
{
    return withCr(ControlCharacter::ACK, framing);
}

QByteArray UnitProtocol::ackEnq(const UnitFraming &framing)
{
    return withCr(ControlCharacter::ACK, framing) + withCr(ControlCharacter::ENQ, framing);
}

QByteArray UnitProtocol::nak(const UnitFraming &framing)
{
    return withCr(ControlCharacter::NAK, framing);
}

QByteArray UnitProtocol::can(const UnitFraming &framing)
{
    return withCr(ControlCharacter::CAN, framing);
}

qint64 ModelPeer::wakeAtMs() const
{
    const qint64 protocolAt = protocol.deadlineMs();
    const qint64 holdAt = unit.holdDeadlineMs();
    // -1 means nothing is due, so a plain minimum would be wrong: -1 and 5000 must give 5000,
    // while 3000 and 5000 give 3000.
    if (protocolAt < 0)
        return holdAt;
    return holdAt < 0 ? protocolAt : std::min(protocolAt, holdAt);
}

void ModelPeer::tick(qint64 nowMs)
{
    // takeCardChanges() also moves the model's time on, so the end of a holding time arrives here
    // like any other card change.
    for (const QByteArray &data : unit.takeCardChanges(nowMs))
        protocol.queueAnnouncement(data);
}
