/*
 * Builds the unit's data frames and judges the host's, with the same check value and BCC routines
 * for both directions. build() can damage the BCC field on request, while check() accepts only the
 * exact field that a right frame would carry.
 */
#include "sim/unitframe.h"

#include "core/controlcharacters.h"
#include "core/frame.h"

namespace UnitFrame {

namespace {

// The exclusive-or of a frame body (STX, text, ETX) from the character after STX.
quint8 checkValue(const QByteArray &body)
{
    // For the text "CP" this is 0x43 ^ 0x50 ^ 0x03 = 0x10, sent as the byte 0x10 in mode 1 and as
    // "10" and CR in mode 2.
    quint8 value = 0;
    for (qsizetype i = 1; i < body.size(); ++i)
        value ^= quint8(body.at(i));
    return value;
}

void appendBcc(QByteArray &body, quint8 value, quint8 mode)
{
    if (mode == 1) {
        body += char(value);
    } else {
        AppendHexPair(body, value);
        body += ControlCharacter::CR;
    }
}

quint8 normalMode(quint8 bccMode)
{
    return bccMode == 2 ? 2 : 1;
}

} // namespace

QByteArray build(const QByteArray &text, quint8 bccMode, BccForm form)
{
    const quint8 mode = normalMode(bccMode);
    QByteArray frame;
    frame.reserve(text.size() + 5);
    frame += ControlCharacter::STX;
    frame += text;
    frame += ControlCharacter::ETX;
    quint8 value = checkValue(frame);
    if (form == BccForm::Wrong)
        value = quint8(value + 1);
    appendBcc(frame, value, mode);

    if (mode == 2 && form == BccForm::LowerHex) {
        // The frame ends in two digits and CR, so the digits are at size - 3 and size - 2.
        for (qsizetype i = frame.size() - 3; i < frame.size() - 1; ++i) {
            if (frame.at(i) >= 'A' && frame.at(i) <= 'F')
                frame[i] = char(frame.at(i) - 'A' + 'a');
        }
    }
    if (mode == 2 && form == BccForm::NoFinalCr)
        frame.chop(1);
    return frame;
}

bool check(const QByteArray &frame, quint8 bccMode, QByteArray *text)
{
    const quint8 mode = normalMode(bccMode);
    const qsizetype fieldSize = mode == 1 ? 1 : 3;
    // STX, ETX and the BCC field at least.
    if (frame.size() < 2 + fieldSize || frame.at(0) != ControlCharacter::STX)
        return false;
    QByteArray body = frame.left(frame.size() - fieldSize);
    if (body.back() != ControlCharacter::ETX)
        return false;
    // Rebuilding the field and comparing whole frames refuses a wrong value and small hex letters
    // alike. An ETX within the text passes as text.
    appendBcc(body, checkValue(body), mode);
    if (body != frame)
        return false;
    if (text)
        *text = frame.mid(1, frame.size() - fieldSize - 2);
    return true;
}

} // namespace UnitFrame
