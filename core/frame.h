#pragma once

// The frame and its block check character (BCC): building a frame from a
// command text, and judging the BCC of a received one, by the framing settings
// given. Every text is 8-bit (QByteArray). Each operation runs in time linear
// in its input and takes texts of any length.

#include "core/protocolsettings.h"

#include <QByteArray>
#include <QString>

// The command text wrapped in a frame by the framing options.
QByteArray MakeSendData(const QByteArray &text, const FramingSettings &framing);

// The text followed by its BCC field: the exclusive-or of the codes from
// startPosition (counted from 1) to the last character before endOffset
// characters from the end, as one character (mode 1) or two capital hex digits
// and CR (mode 2). The empty text for any other mode.
QByteArray AddBCC(const QByteArray &text, qsizetype startPosition, qsizetype endOffset, quint8 mode);

// The exclusive-or of the codes from startPosition (counted from 1) up to
// endOffset characters before the end; 0 for an empty range.
quint8 CheckValue(const QByteArray &text, qsizetype startPosition, qsizetype endOffset);
// Appends the BCC field of a check value in mode 1 or 2.
void AppendBCCField(QByteArray &text, quint8 check, quint8 mode);

// True when the received frame's BCC field is right for the BCC mode (always
// true in mode 0). A frame too short for its BCC field is judged bad, and
// *failure (when given) says why: the caller shows it in the failure box.
bool CheckBCC(const QByteArray &frame, const FramingSettings &framing, QString *failure = nullptr);

// Two capital hexadecimal digits for one 8-bit code.
inline void AppendHexPair(QByteArray &out, quint8 code)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[code >> 4]);
    out.append(digits[code & 0x0F]);
}
