#pragma once

// What the replay asks of a recorded or received block: its control
// character, its command text, the role it plays in the exchange.

#include <QByteArray>
#include <QString>

namespace ReplayBlocks {

// A control block: the character alone or followed by CR.
bool controlOf(const QByteArray &block, char *control);
bool isControl(const QByteArray &block, char control);
// The command text of a frame: what stands between STX and ETX.
bool frameText(const QByteArray &block, QByteArray *text);
// What a block does in the exchange, whatever its exact form.
QByteArray roleOf(const QByteArray &block);
// The bytes in two-digit hex for a report, or "nothing".
QString hex(const QByteArray &bytes);

} // namespace ReplayBlocks
