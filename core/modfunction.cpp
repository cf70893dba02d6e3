/*
 * Builds and checks the frames that go over the line, and renders line settings as text.
 * MakeSendData wraps a command by the options in modResorce and CheckBCC judges a received frame
 * by the same ones; both get the start of the check range from checkStartPosition and the field
 * from CheckValue and AppendBCCField, so the two directions agree. The options are shared globals
 * read afresh on each call, so changing them between building a frame and checking it changes the
 * verdict.
 */
#include "modfunction.h"

#include "messagereporter.h"

namespace {

// Where the check range of a frame begins, by the framing options.
qsizetype checkStartPosition()
{
    using namespace modResorce;
    // Positions count from 1, so skipping a one-byte STXChar gives 2. Without STX there is nothing
    // to skip and BCCStart has no effect.
    if (UseSTX == 1)
        return BCCStart == 1 ? 1 : STXChar.size() + 1;
    return 1;
}

} // namespace

QByteArray MakeSettings(const CommSettingRecord &setting)
{
    static const char parityLetters[] = {'n', 'o', 'e'};
    // Keeps the index inside the three parity letters; the code is unsigned, so the upper bound is
    // enough.
    if (setting.Parity > 2) {
        ReportFailure(QStringLiteral("Invalid parity code %1").arg(setting.Parity));
        return {};
    }
    QByteArray text = QByteArray::number(setting.Baudrate);
    text += ',';
    text += parityLetters[setting.Parity];
    text += ',';
    text += QByteArray::number(setting.Bitlength);
    text += ',';
    text += QByteArray::number(setting.Stopbit);
    return text;
}

quint8 CheckValue(const QByteArray &text, qsizetype startPosition, qsizetype endOffset)
{
    const qsizetype first = qMax<qsizetype>(startPosition, 1) - 1;
    // An endOffset that reaches back to the start leaves the loop nothing to do, and the check
    // stays 0. It must not be negative, or the loop would run past the text.
    const qsizetype end = text.size() - endOffset;
    const char *data = text.constData();
    quint8 check = 0;
    for (qsizetype i = first; i < end; ++i)
        check ^= quint8(data[i]);
    return check;
}

void AppendBCCField(QByteArray &text, quint8 check, quint8 mode)
{
    // Any mode but 1 gets the hex form, so callers rule out unknown modes first.
    if (mode == 1) {
        text.append(char(check));
    } else {
        AppendHexPair(text, check);
        text.append('\r');
    }
}

QByteArray MakeSendData(const QByteArray &text)
{
    using namespace modResorce;
    QByteArray frame;
    frame.reserve(STXChar.size() + text.size() + 2 + 3);
    if (UseSTX == 1)
        frame += STXChar;
    frame += text;
    if (ETXMode == 1)
        frame += ETXChar;
    else if (ETXMode == 2)
        frame += "\r\n";
    // The check is taken after the ending is added, so ETX or CR LF counts in it. With the default
    // options "A" becomes 02 41 03, and 41 xor 03 appends 42.
    if (BCCMode == 1 || BCCMode == 2)
        AppendBCCField(frame, CheckValue(frame, checkStartPosition(), 0), BCCMode);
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

bool CheckBCC(const QByteArray &frame)
{
    using namespace modResorce;
    const qsizetype start = checkStartPosition();
    if (BCCMode == 0)
        return true;

    QByteArray body = frame;
    if (BCCMode == 1) {
        if (body.isEmpty()) {
            ReportFailure(QStringLiteral("The frame is empty: it has no block check character."));
            return false;
        }
        body.chop(1);
    } else if (BCCMode == 2) {
        // A missing CR is tolerated only while cutting: the rebuilt field has three characters, so
        // the size comparison at the end then rejects the frame without a box.
        if (body.endsWith('\r'))
            body.chop(1);
        if (body.size() < 2) {
            ReportFailure(QStringLiteral("The frame is too short for its two-digit block check."));
            return false;
        }
        body.chop(2);
    } else {
        return false; // no such BCC mode: nothing can match
    }
    // The frame is right when its BCC field is the one its body gives.
    QByteArray field;
    // The field is rebuilt and compared as bytes, so lower-case hex digits do not match.
    AppendBCCField(field, CheckValue(body, start, 0), BCCMode);
    return frame.size() == body.size() + field.size() && frame.endsWith(field);
}

QByteArray ReplaceText(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    if (search.isEmpty())
        return text;
    qsizetype found = text.indexOf(search);
    if (found < 0)
        return text;

    if (search.size() == 1 && replacement.size() == 1) {
        // One character for another, in one pass (NUL and CR in the monitor's ASCII mode).
        QByteArray result = text;
        // data() detaches the copy from the shared bytes, so the caller's text stays as it was.
        char *data = result.data();
        const char from = search.at(0);
        const char to = replacement.at(0);
        for (qsizetype i = found; i < result.size(); ++i) {
            if (data[i] == from)
                data[i] = to;
        }
        return result;
    }

    QByteArray result;
    result.reserve(text.size());
    qsizetype from = 0;
    // The search resumes in text behind the match, not in result: "aa" replaced by "b" in "aaaaa"
    // matches at 0 and 2 and gives "bba".
    while (found >= 0) {
        result.append(text.constData() + from, found - from);
        result.append(replacement);
        from = found + search.size();
        found = text.indexOf(search, from);
    }
    result.append(text.constData() + from, text.size() - from);
    return result;
}
