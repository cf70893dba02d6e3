#include "unitprotocol.h"

#include "unitframe.h"

namespace {

// The block is the control character, alone or followed by CR.
bool isControl(const QByteArray &block, char control)
{
    return (block.size() == 1 && block.at(0) == control)
           || (block.size() == 2 && block.at(0) == control && block.at(1) == UnitFrame::CR);
}

bool isHandshake(const QByteArray &block)
{
    for (char control : {UnitFrame::ACK, UnitFrame::NAK, UnitFrame::CAN, UnitFrame::EOT, UnitFrame::DLE}) {
        if (isControl(block, control))
            return true;
    }
    return false;
}

// What a garbled answer looks like: no handshake character and no STX first.
const QByteArray garbageBytes("\xFE\x7F\x3A\x81\x00\xC5", 6);

} // namespace

UnitProtocol::UnitProtocol(Peer *peer) : peer(peer) {}

QList<UnitSend> UnitProtocol::blockReceived(const QByteArray &block, const Options &options)
{
    if (isControl(block, UnitFrame::ENQ))
        return hostEnq(options);

    switch (state) {
    case State::Idle:
        break;
    case State::AwaitFrame:
        // Whatever comes in the frame's place is judged as the frame (NAK
        // when it is no good); only a stray handshake character is ignored.
        if (!isHandshake(block))
            return hostFrame(block, options);
        break;
    case State::AwaitEot:
        if (isControl(block, UnitFrame::EOT))
            return hostEot(options);
        break;
    case State::AwaitDataAck:
    case State::AnnounceEnq:
        if (isControl(block, UnitFrame::ACK))
            return sendDataFrame(options);
        break;
    case State::AwaitFrameAck:
        if (isControl(block, UnitFrame::ACK)) {
            announcing = false; // delivered: an interruption from here on loses nothing
            enter(State::AwaitEotAck, AnswerWaitMs);
            return {UnitSend{QByteArray(1, UnitFrame::EOT)}};
        }
        if (isControl(block, UnitFrame::NAK))
            return sendDataFrame(options);
        if (isControl(block, UnitFrame::CAN)) {
            announcing = false; // the host cancelled it: dropped, not repeated
            endExchange();
        }
        break;
    case State::AwaitEotAck:
        if (isControl(block, UnitFrame::ACK) || isControl(block, UnitFrame::NAK))
            endExchange();
        break;
    }
    return {}; // anything unexpected is ignored
}

void UnitProtocol::sendsDone(qint64 nowMs)
{
    if (pendingWaitMs >= 0) {
        deadline = nowMs + pendingWaitMs;
        pendingWaitMs = -1;
    }
}

QList<UnitSend> UnitProtocol::timePassed(qint64 nowMs, bool canAnnounce)
{
    if (deadline >= 0 && nowMs >= deadline) {
        deadline = -1;
        if (state == State::AnnounceEnq && announceTry < AnnounceTries) {
            ++announceTry;
            pendingWaitMs = AnswerWaitMs;
            return {UnitSend{QByteArray(1, UnitFrame::ENQ)}};
        }
        // No answer in time: the exchange is over. An announcement that the
        // host never took up is given up rather than tried for ever.
        if (state == State::AnnounceEnq || state == State::AwaitFrameAck)
            announcing = false;
        endExchange();
    }
    if (state == State::Idle && canAnnounce && !announcements.empty()) {
        dataText = announcements.front();
        announcements.pop_front();
        announcing = true;
        announceTry = 1;
        enter(State::AnnounceEnq, AnswerWaitMs);
        return {UnitSend{QByteArray(1, UnitFrame::ENQ)}};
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
    if (announcements.size() < queueLimit)
        announcements.push_back("DH" + data);
}

void UnitProtocol::reset()
{
    endExchange();
}

QList<UnitSend> UnitProtocol::hostEnq(const Options &options)
{
    const std::optional<Fault> fault = peer->takeFault(FaultPlace::Enq);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {}; // not heard: whatever the unit was doing goes on
    endExchange(); // a new ENQ restarts the exchange
    if (fault && isRefusal(fault->kind))
        return {refusal(fault->kind, options)};
    enter(State::AwaitFrame, HostStepWaitMs);
    return {shaped(ack(options), fault)};
}

QList<UnitSend> UnitProtocol::hostFrame(const QByteArray &frame, const Options &options)
{
    const std::optional<Fault> fault = peer->takeFault(FaultPlace::Frame);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {};
    if (fault && isRefusal(fault->kind)) {
        endExchange();
        return {refusal(fault->kind, options)};
    }
    QByteArray text;
    if (!UnitFrame::check(frame, options.bccMode, &text)) {
        enter(State::AwaitFrame, HostStepWaitMs);
        return {shaped(nak(options), fault)};
    }
    command = text;
    enter(State::AwaitEot, HostStepWaitMs);
    return {shaped(ack(options), fault)};
}

QList<UnitSend> UnitProtocol::hostEot(const Options &options)
{
    const std::optional<Fault> fault = peer->takeFault(FaultPlace::Eot);
    if (fault && fault->kind == FaultKind::NoAnswer)
        return {};
    if (fault && isRefusal(fault->kind)) {
        endExchange(); // refused: the command is not carried out
        return {refusal(fault->kind, options)};
    }
    const UnitAnswer answer = peer->execute(command);
    command.clear();
    if (!answer.hasData) {
        enter(State::Idle, -1);
        return {shaped(ack(options), fault)};
    }
    dataText = answer.text();
    announcing = false;
    enter(State::AwaitDataAck, AnswerWaitMs);
    return {shaped(ackEnq(options), fault)};
}

QList<UnitSend> UnitProtocol::sendDataFrame(const Options &options)
{
    const std::optional<Fault> fault = peer->takeFault(FaultPlace::DataFrame);
    if (fault && isRefusal(fault->kind)) {
        announcing = false; // refused instead of sent: dropped
        endExchange();
        return {refusal(fault->kind, options)};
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
    return {shaped(UnitFrame::build(dataText, options.bccMode, form), fault)};
}

bool UnitProtocol::isRefusal(FaultKind kind)
{
    return kind == FaultKind::Nak || kind == FaultKind::Can || kind == FaultKind::Dle
           || kind == FaultKind::HangUp;
}

UnitSend UnitProtocol::refusal(FaultKind kind, const Options &options)
{
    switch (kind) {
    case FaultKind::Nak:
        return UnitSend{nak(options)};
    case FaultKind::Can:
        return UnitSend{can(options)};
    case FaultKind::Dle:
        return UnitSend{QByteArray(1, UnitFrame::DLE)};
    default:
        break;
    }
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
    deadline = -1;
    pendingWaitMs = next == State::Idle ? -1 : waitMs;
}

void UnitProtocol::endExchange()
{
    if (announcing)
        announcements.push_front(dataText);
    announcing = false;
    command.clear();
    dataText.clear();
    enter(State::Idle, -1);
}

QByteArray UnitProtocol::ack(const Options &options)
{
    return options.crAnswers ? QByteArray("\x06\r") : QByteArray(1, UnitFrame::ACK);
}

QByteArray UnitProtocol::ackEnq(const Options &options)
{
    return options.crAnswers ? QByteArray("\x06\r\x05\r") : QByteArray("\x06\x05");
}

QByteArray UnitProtocol::nak(const Options &options)
{
    return options.crAnswers ? QByteArray("\x15\r") : QByteArray(1, UnitFrame::NAK);
}

QByteArray UnitProtocol::can(const Options &options)
{
    return options.crAnswers ? QByteArray("\x18\r") : QByteArray(1, UnitFrame::CAN);
}
