/*
 * Takes a received frame apart: fromFrame strips the check field and the end character from the
 * back, then reads the code behind the start character and keeps the rest as data, which fields
 * can split further.
 */
#include "runner/responseframe.h"

#include <QString>

ResponseFrame ResponseFrame::fromFrame(const QByteArray &frame, const FramingSettings &framing)
{
    QByteArray body = frame;
    // The BCC field goes first: its own character may well be an ETX.
    if (framing.BCCMode == 1) {
        body.chop(1);
    } else if (framing.BCCMode == 2) {
        // This mode's field is two characters, with or without a CR behind them. Chopping more
        // than there is just empties the body.
        if (body.endsWith('\r'))
            body.chop(1);
        body.chop(2);
    }
    if (!framing.ETXChar.isEmpty() && body.endsWith(framing.ETXChar))
        body.chop(framing.ETXChar.size());

    // The code follows the first STX; without one it is the block's start.
    const qsizetype stx = framing.STXChar.isEmpty() ? -1 : body.indexOf(framing.STXChar);
    const qsizetype codeAt = stx >= 0 ? stx + framing.STXChar.size() : 0;
    ResponseFrame result;
    // With one-character STX and ETX and BCCMode 1, STX "00AB" ETX and a BCC give the code "00"
    // and the data "AB". mid past the end is empty, so a short frame gives a short code and no
    // data.
    result.code = body.mid(codeAt, 2);
    result.data = body.mid(codeAt + 2);
    return result;
}

QList<QByteArray> ResponseFrame::fields(const QByteArray &separator) const
{
    // An empty separator would match at every position without moving on, and the loop below would
    // not end.
    if (separator.isEmpty())
        return {data};
    QList<QByteArray> result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = data.indexOf(separator, from);
        if (at < 0)
            break;
        result.append(data.mid(from, at - from));
        from = at + separator.size();
    }
    // What follows the last separator is a field even when empty: "a,,b," split at "," gives "a",
    // "", "b" and "", and empty data gives one empty field.
    result.append(data.mid(from));
    return result;
}

QString printableBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar code = uchar(c);
        if (code >= 0x20 && code < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}
