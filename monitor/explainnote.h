#pragma once

// The monitor's explaining note: what a block or a verdict means, in words,
// worked out from the line event and the framing in force. Control characters
// by name ("<ACK> <ENQ> accepted, data follows", "<NAK> repeat 2 of 3"); a
// frame by its parts (STX, the command or response code and its meaning, the
// data split at the separator with each field's length, ETX) and its block
// check ("BCC 51 good", "BCC bad: expected 51, got 50"); a verdict in words
// ("no answer in 1000 ms"). The lines come without indentation and never
// hold CR, LF or NUL.

#include "core/lineevent.h"
#include "core/protocolsettings.h"

#include <QByteArray>
#include <QList>

QList<QByteArray> ExplainLineEvent(const LineEvent &event, const FramingSettings &framing);

// A block's bytes made readable: printable ASCII as it is, control
// characters by name in angle brackets ("<CR>"), other codes as two hex
// digits ("<E9>"). Beyond maxBytes the rest is left out and "..." follows.
QByteArray ReadableBytes(const QByteArray &bytes, qsizetype maxBytes);
