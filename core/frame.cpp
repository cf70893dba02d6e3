/*
 * Builds the frame for a command text and judges the block check of a received one, with no state
 * kept between calls. MakeSendData and CheckBCC take the start of the check range from one helper
 * and the field from CheckValue and AppendBCCField, so a frame built under some settings passes
 * the check under those same settings.
 */
#include "core/frame.h"


namespace {

// Where the check range of a frame begins, by the framing options.
qsizetype checkStartPosition(const FramingSettings &framing)
{
    // Positions count from 1. BCCStart 1 takes the STX into the check; any other value begins
    // after it, at 2 for a one-character STX.
    if (framing.UseSTX == 1)
        return framing.BCCStart == 1 ? 1 : framing.STXChar.size() + 1;
    return 1;
}

} // namespace

quint8 CheckValue(const QByteArray &text, qsizetype startPosition, qsizetype endOffset)
{
    // A start below 1 counts as 1, and a start past the end skips the loop and gives 0. For STX,
    // A, B with start 2 the result is 0x41 ^ 0x42 = 0x03.
    const qsizetype first = qMax<qsizetype>(startPosition, 1) - 1;
    const qsizetype end = text.size() - endOffset;
    const char *data = text.constData();
    quint8 check = 0;
    for (qsizetype i = first; i < end; ++i)
        check ^= quint8(data[i]);
    return check;
}

void AppendBCCField(QByteArray &text, quint8 check, quint8 mode)
{
    if (mode == 1) {
        text.append(char(check));
    } else {
        AppendHexPair(text, check);
        text.append('\r');
    }
}

QByteArray MakeSendData(const QByteArray &text, const FramingSettings &framing)
{
    const quint8 BCCMode = framing.BCCMode;
    QByteArray frame;
    frame.reserve(framing.STXChar.size() + text.size() + 2 + 3);
    if (framing.UseSTX == 1)
        frame += framing.STXChar;
    frame += text;
    if (framing.ETXMode == 1)
        frame += framing.ETXChar;
    else if (framing.ETXMode == 2)
        frame += "\r\n";
    // The end marker is already in the frame here, so the check covers it.
    if (BCCMode == 1 || BCCMode == 2)
        AppendBCCField(frame, CheckValue(frame, checkStartPosition(framing), 0), BCCMode);
    else if (BCCMode != 0)
        return {}; // no such BCC mode: AddBCC gives the empty text
    return frame;
}

QByteArray AddBCC(const QByteArray &text, qsizetype startPosition, qsizetype endOffset, quint8 mode)
{
    if (mode != 1 && mode != 2)
        return {};
    QByteArray result;
    result.reserve(text.size() + 3);
    result.append(text);
    AppendBCCField(result, CheckValue(text, startPosition, endOffset), mode);
    return result;
}

bool CheckBCC(const QByteArray &frame, const FramingSettings &framing, QString *failure)
{
    const quint8 BCCMode = framing.BCCMode;
    const qsizetype start = checkStartPosition(framing);
    if (BCCMode == 0)
        return true;

    QByteArray body = frame;
    if (BCCMode == 1) {
        if (body.isEmpty()) {
            if (failure)
                *failure = QStringLiteral("The frame is empty: it has no block check character.");
            return false;
        }
        body.chop(1);
    } else if (BCCMode == 2) {
        // The CR is dropped here to find the two digits. A frame without it still fails at the
        // end, because the rebuilt field has three characters: "AB03" has 4 characters, not 2 + 3.
        if (body.endsWith('\r'))
            body.chop(1);
        if (body.size() < 2) {
            if (failure)
                *failure = QStringLiteral("The frame is too short for its two-digit block check.");
            return false;
        }
        body.chop(2);
    } else {
        return false; // no such BCC mode: nothing can match
    }
    // The frame is right when its BCC field is the one its body gives.
    QByteArray field;
    AppendBCCField(field, CheckValue(body, start, 0), BCCMode);
    return frame.size() == body.size() + field.size() && frame.endsWith(field);
}

