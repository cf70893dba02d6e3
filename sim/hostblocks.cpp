/*
 * Cuts a gathered run of bytes from the front into handshake blocks and one remainder that stays
 * whole.
 */
#include "sim/hostblocks.h"

#include "core/controlcharacters.h"

namespace {

bool isHostHandshake(char c)
{
    using namespace ControlCharacter;
    return c == ENQ || c == EOT || c == ACK || c == NAK || c == CAN;
}

} // namespace

namespace HostBlocks {

QList<QByteArray> split(const QByteArray &gathered)
{
    QList<QByteArray> blocks;
    qsizetype from = 0;
    while (from < gathered.size()) {
        qsizetype length = gathered.size() - from;
        // With 15 blocks cut this no longer holds, so the sixteenth takes all the rest. EOT CR ENQ
        // gives EOT CR, then ENQ.
        if (blocks.size() < MaxBlocks - 1 && isHostHandshake(gathered.at(from))) {
            const bool withCr = from + 1 < gathered.size() && gathered.at(from + 1) == ControlCharacter::CR;
            length = withCr ? 2 : 1;
        }
        blocks.append(gathered.mid(from, length));
        from += length;
    }
    return blocks;
}

} // namespace HostBlocks
