#pragma once

// The text operations that have no window: the settings text, the frame and its
// block check character (BCC), and ReplaceText. Every text is 8-bit (QByteArray).
// Each operation runs in time linear in its input and takes texts of any length.

#include "modresorce.h"

#include <QByteArray>

// The settings text baud,parity,data,stop of a line settings record ("9600,e,7,1").
// The empty text, after the failure box, for a record that no menu can produce.
QByteArray MakeSettings(const CommSettingRecord &setting);

// The command text wrapped in a frame by the current framing options.
QByteArray MakeSendData(const QByteArray &text);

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

// True when the received frame's BCC field is right for the current BCC mode
// (always true in mode 0). A frame too short for its BCC field is judged bad
// after the failure box.
bool CheckBCC(const QByteArray &frame);

// Every occurrence of search in text replaced by replacement, once each, from
// left to right; inserted text is never searched again. An empty search text
// leaves the text unchanged.
QByteArray ReplaceText(const QByteArray &text, const QByteArray &search, const QByteArray &replacement);

// Two capital hexadecimal digits for one 8-bit code.
inline void AppendHexPair(QByteArray &out, quint8 code)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[code >> 4]);
    out.append(digits[code & 0x0F]);
}
