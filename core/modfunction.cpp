#include "modfunction.h"

#include "messagereporter.h"

namespace {

// Where the check range of a frame begins, by the framing options.
qsizetype checkStartPosition()
{
    using namespace modResorce;
    if (UseSTX == 1)
        return BCCStart == 1 ? 1 : STXChar.size() + 1;
    return 1;
}

} // namespace

QByteArray MakeSettings(const CommSettingRecord &setting)
{
    static const char parityLetters[] = {'n', 'o', 'e'};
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

QByteArray MakeSendData(const QByteArray &text)
{
    using namespace modResorce;
    QByteArray frame;
    frame.reserve(text.size() + STXChar.size() + 5);
    if (UseSTX == 1)
        frame += STXChar;
    frame += text;
    if (ETXMode == 1)
        frame += ETXChar;
    else if (ETXMode == 2)
        frame += "\r\n";
    if (BCCMode != 0)
        frame = AddBCC(frame, checkStartPosition(), 0, BCCMode);
    return frame;
}

QByteArray AddBCC(const QByteArray &text, qsizetype startPosition, qsizetype endOffset, quint8 mode)
{
    if (mode != 1 && mode != 2)
        return {};
    const qsizetype lastPosition = text.size() - endOffset;
    quint8 check = 0;
    for (qsizetype position = qMax<qsizetype>(startPosition, 1); position <= lastPosition; ++position)
        check ^= quint8(text.at(position - 1));

    QByteArray result;
    result.reserve(text.size() + 3);
    result = text;
    if (mode == 1) {
        result.append(char(check));
    } else {
        AppendHexPair(result, check);
        result.append('\r');
    }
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
    return AddBCC(body, start, 0, BCCMode) == frame;
}

QByteArray ReplaceText(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    if (search.isEmpty())
        return text;
    qsizetype found = text.indexOf(search);
    if (found < 0)
        return text;

    QByteArray result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (found >= 0) {
        result.append(text.constData() + from, found - from);
        result.append(replacement);
        from = found + search.size();
        found = text.indexOf(search, from);
    }
    result.append(text.constData() + from, text.size() - from);
    return result;
}
