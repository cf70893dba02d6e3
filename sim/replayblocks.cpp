/*
 * Sorts the blocks of a replay into control characters, frames and the rest, with roleOf() trying
 * them in that order so that blocks can be compared by what they do.
 */
#include "sim/replayblocks.h"

#include "core/controlcharacters.h"

namespace ReplayBlocks {

bool controlOf(const QByteArray &block, char *control)
{
    using namespace ControlCharacter;
    if (block.size() != 1 && !(block.size() == 2 && block.at(1) == CR))
        return false;
    const char c = block.at(0);
    if (c != ENQ && c != EOT && c != ACK && c != NAK && c != CAN && c != DLE)
        return false;
    *control = c;
    return true;
}

bool isControl(const QByteArray &block, char control)
{
    char c = 0;
    return controlOf(block, &c) && c == control;
}

bool frameText(const QByteArray &block, QByteArray *text)
{
    if (!block.startsWith(ControlCharacter::STX))
        return false;
    // The first ETX ends the text; check characters behind it are not looked at.
    const qsizetype etx = block.indexOf(ControlCharacter::ETX, 1);
    if (etx < 0)
        return false;
    *text = block.mid(1, etx - 1);
    return true;
}

// The leading letter keeps the kinds apart. ACK and ACK CR give the same role, as do frames that
// differ only after ETX.
QByteArray roleOf(const QByteArray &block)
{
    char control = 0;
    if (controlOf(block, &control))
        return QByteArray("C") + control;
    QByteArray text;
    if (frameText(block, &text))
        return "F" + text;
    return "B" + block;
}

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("nothing") : QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace ReplayBlocks
