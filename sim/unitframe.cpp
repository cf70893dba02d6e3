#include "unitframe.h"

#include "modfunction.h"

namespace UnitFrame {

namespace {

// The check range starts after STX: position 2, counted from 1.
constexpr qsizetype checkStart = 2;

// The exclusive-or of the check range of a frame body (STX, text, ETX).
quint8 checkValue(const QByteArray &body)
{
    quint8 value = 0;
    for (qsizetype i = checkStart - 1; i < body.size(); ++i)
        value ^= quint8(body.at(i));
    return value;
}

quint8 normalMode(quint8 bccMode)
{
    return bccMode == 2 ? 2 : 1;
}

} // namespace

QByteArray build(const QByteArray &text, quint8 bccMode, BccForm form)
{
    const quint8 mode = normalMode(bccMode);
    QByteArray body;
    body.reserve(text.size() + 5);
    body += STX;
    body += text;
    body += ETX;
    // AddBCC takes its mode and start as arguments and reads no settings.
    QByteArray frame = AddBCC(body, checkStart, 0, mode);

    switch (form) {
    case BccForm::Right:
        break;
    case BccForm::Wrong: {
        const quint8 wrong = quint8(checkValue(body) + 1);
        frame = body;
        if (mode == 1) {
            frame += char(wrong);
        } else {
            AppendHexPair(frame, wrong);
            frame += CR;
        }
        break;
    }
    case BccForm::LowerHex:
        if (mode == 2) {
            for (qsizetype i = body.size(); i < body.size() + 2; ++i) {
                if (frame.at(i) >= 'A' && frame.at(i) <= 'F')
                    frame[i] = char(frame.at(i) - 'A' + 'a');
            }
        }
        break;
    case BccForm::NoFinalCr:
        if (mode == 2)
            frame.chop(1);
        break;
    }
    return frame;
}

bool check(const QByteArray &frame, quint8 bccMode, QByteArray *text)
{
    const quint8 mode = normalMode(bccMode);
    const qsizetype fieldSize = mode == 1 ? 1 : 3;
    // STX, ETX and the BCC field at least.
    if (frame.size() < 2 + fieldSize || frame.at(0) != STX)
        return false;
    const QByteArray body = frame.left(frame.size() - fieldSize);
    if (body.back() != ETX)
        return false;
    if (AddBCC(body, checkStart, 0, mode) != frame)
        return false;
    if (text)
        *text = body.mid(1, body.size() - 2);
    return true;
}

} // namespace UnitFrame
