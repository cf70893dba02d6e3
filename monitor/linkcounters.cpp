#include "monitor/linkcounters.h"

namespace {

// The character alone or followed by CR, as the unit may send it.
bool isControl(const QByteArray &block, const QByteArray &character)
{
    return !character.isEmpty() && (block == character || block == character + '\r');
}

} // namespace

void LinkCounters::count(const LineEvent &event, const FramingSettings &framing)
{
    const QByteArray &block = event.bytes;
    switch (event.kind) {
    case LineEvent::Kind::Sent:
        ++blocksSent;
        bytesSent += block.size();
        if (event.phase == LineEvent::Phase::Command && block == framing.ENQ)
            ++attempts;
        if (isControl(block, framing.NAK))
            ++naksSent;
        if (isControl(block, framing.CAN))
            ++cansSent;
        break;
    case LineEvent::Kind::Received:
        ++blocksReceived;
        bytesReceived += block.size();
        if (isControl(block, framing.NAK))
            ++naksReceived;
        if (isControl(block, framing.CAN))
            ++cansReceived;
        break;
    case LineEvent::Kind::Verdict:
        if (event.outcome == LineEvent::Outcome::BccError)
            ++bccErrors;
        else if (event.outcome == LineEvent::Outcome::NoAnswer)
            ++timeouts;
        break;
    }
}

QString LinkCounters::summary() const
{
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
