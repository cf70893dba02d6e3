/*
 * Tallies line events into running totals and renders them as one line of text. Sent and received
 * events add to the block and byte totals of their direction, while verdict events touch only the
 * error totals. Nothing is checked against earlier events, so each event must be passed in exactly
 * once.
 */
#include "monitor/linkcounters.h"

#include "core/frameparser.h"

void LinkCounters::count(const LineEvent &event, const FramingSettings &framing)
{
    const QByteArray &block = event.bytes;
    // The character alone or followed by CR, as the unit may send it.
    const ControlAnswer control = ClassifyControl(block, framing);
    switch (event.kind) {
    case LineEvent::Kind::Sent:
        ++blocksSent;
        bytesSent += block.size();
        // The phase test keeps an ENQ sent outside the command phase from counting as an attempt.
        if (event.phase == LineEvent::Phase::Command && block == framing.ENQ)
            ++attempts;
        if (control == ControlAnswer::NAK)
            ++naksSent;
        if (control == ControlAnswer::CAN)
            ++cansSent;
        break;
    case LineEvent::Kind::Received:
        ++blocksReceived;
        bytesReceived += block.size();
        if (control == ControlAnswer::NAK)
            ++naksReceived;
        if (control == ControlAnswer::CAN)
            ++cansReceived;
        break;
    case LineEvent::Kind::Verdict:
        // Other outcomes, such as Finished or PortLost, change no counter.
        if (event.outcome == LineEvent::Outcome::BccError)
            ++bccErrors;
        else if (event.outcome == LineEvent::Outcome::NoAnswer)
            ++timeouts;
        break;
    }
}

QString LinkCounters::summary() const
{
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the markers' order:
    // received before sent for NAK and CAN.
    return QStringLiteral("SD %1 blocks %2 B  RD %3 blocks %4 B  attempts %5  NAK in %6 out %7  "
                          "CAN in %8 out %9  BCC errors %10  timeouts %11")
        .arg(blocksSent)
        .arg(bytesSent)
        .arg(blocksReceived)
        .arg(bytesReceived)
        .arg(attempts)
        .arg(naksReceived)
        .arg(naksSent)
        .arg(cansReceived)
        .arg(cansSent)
        .arg(bccErrors)
        .arg(timeouts);
}
