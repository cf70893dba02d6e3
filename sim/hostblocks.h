#pragma once

// The host's blocks in what the unit's line gathered as one. The line takes a
// block as complete after a short quiet, as its thread sees it; a host that
// sends its next block right behind a handshake character (its ACK to the
// unit's EOT, then the next command's ENQ), or a thread that wakes late, runs
// them together. The host's handshake characters (ENQ, EOT, ACK, NAK, CAN) are
// whole blocks in one character, so each one at the front is a block of its
// own, with its CR when one follows; the rest (a frame, or anything else)
// stays one block, judged whole.

#include <QByteArray>
#include <QList>

namespace HostBlocks {

// More handshake characters in a row than a host sends between two quiets
// are noise: after this many blocks, the rest stays one.
constexpr int MaxBlocks = 16;

// The blocks in gathered, in order; nothing for nothing.
QList<QByteArray> split(const QByteArray &gathered);

} // namespace HostBlocks
