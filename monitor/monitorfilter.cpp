#include "monitor/monitorfilter.h"

bool MonitorFilter::shows(bool sent, const QByteArray &block, const FramingSettings &framing) const
{
    if (direction == Direction::SentOnly && !sent)
        return false;
    if (direction == Direction::ReceivedOnly && sent)
        return false;
    if (!hideHandshake)
        return true;
    // One character, with the CR that the two-byte BCC mode may add.
    QByteArray character = block;
    if (character.size() == 2 && character.endsWith('\r'))
        character.chop(1);
    if (character.size() != 1)
        return true;
    return character != framing.ENQ && character != framing.ACK && character != framing.EOT;
}
