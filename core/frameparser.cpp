/*
 * Splits a received block into code, data, end marker and block check, and tells control answers
 * from other blocks. ParseFrame works from the back: it judges the BCC field, then strips the end
 * marker, and takes the code and data from what remains. A failed check is recorded in the result
 * and does not stop the parse, unless the block is too short for its field.
 */
#include "core/frameparser.h"

#include "core/frame.h"

namespace {

// Where the check range of a frame begins, by the framing options.
qsizetype checkStartPosition(const FramingSettings &framing)
{
    // This must give the same position as the helper in core/frame.cpp, or ParseFrame and CheckBCC
    // would judge one frame differently.
    if (framing.UseSTX == 1)
        return framing.BCCStart == 1 ? 1 : framing.STXChar.size() + 1;
    return 1;
}

// Where the code begins: after the first STX, else at the block's start.
qsizetype codePosition(const QByteArray &block, const FramingSettings &framing)
{
    // The STX is looked for in the whole block, so characters ahead of it are skipped. UseSTX
    // plays no part here.
    const qsizetype stx = framing.STXChar.isEmpty() ? -1 : block.indexOf(framing.STXChar);
    return stx >= 0 ? stx + framing.STXChar.size() : 0;
}

// The BCC field at the end of the frame, judged; *bodySize is where it begins.
FrameCheck judgeBCC(const QByteArray &frame, const FramingSettings &framing, qsizetype *bodySize)
{
    FrameCheck check;
    check.mode = framing.BCCMode;
    *bodySize = frame.size();
    if (framing.BCCMode == 0)
        return check;
    if (framing.BCCMode != 1 && framing.BCCMode != 2) {
        // fits stays true and the body stays the whole block, so ParseFrame still reads a code and
        // data.
        check.good = false; // no such BCC mode: nothing can match, and no field is known
        return check;
    }

    qsizetype field = 1;
    if (framing.BCCMode == 2) {
        check.endsWithCR = frame.endsWith('\r');
        // Without its CR the field is taken as two digits, so expected and got are still filled
        // in; the comparison with the three-character field then fails.
        field = check.endsWithCR ? 3 : 2;
    }
    if (frame.size() < field) {
        check.fits = false;
        check.good = false;
        return check;
    }
    *bodySize = frame.size() - field;
    check.expected = CheckValue(frame.left(*bodySize), checkStartPosition(framing), 0);
    check.got = frame.mid(*bodySize, framing.BCCMode == 1 ? 1 : 2);
    QByteArray wanted;
    AppendBCCField(wanted, check.expected, framing.BCCMode);
    check.good = frame.endsWith(wanted) && frame.size() == *bodySize + wanted.size();
    return check;
}

} // namespace

QList<QByteArray> ParsedFrame::fields(const QByteArray &separator) const
{
    // An empty separator would be found at the same place again and again, and the loop below
    // would not end.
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
    // The rest is added even when empty: empty data gives one empty field, and a separator at the
    // end gives an empty last field.
    result.append(data.mid(from));
    return result;
}

ParsedFrame ParseFrame(const QByteArray &block, const FramingSettings &framing)
{
    ParsedFrame frame;
    frame.beginsWithSTX = !framing.STXChar.isEmpty() && block.startsWith(framing.STXChar);

    // The BCC field goes first: its own character may well be an ETX.
    qsizetype end = 0;
    frame.bcc = judgeBCC(block, framing, &end);
    if (!frame.bcc.fits)
        end = 0;

    const QByteArray marker = framing.ETXMode == 1 ? framing.ETXChar
                              : framing.ETXMode == 2 ? QByteArray("\r\n")
                                                     : QByteArray();
    if (framing.ETXMode == 1 || framing.ETXMode == 2) {
        // The size test keeps the start of the comparison from going below 0. An empty ETXChar in
        // mode 1 counts as Missing.
        const bool found = !marker.isEmpty() && end >= marker.size()
                           && block.mid(end - marker.size(), marker.size()) == marker;
        frame.end = found ? ParsedFrame::End::Found : ParsedFrame::End::Missing;
        if (found)
            end -= marker.size();
    }

    const qsizetype codeAt = codePosition(block, framing);
    // The STX may have been found in the part already stripped, since a check character can have
    // the same code; then there is no code. For STX "01AB" ETX and a one-character BCC, end is 5
    // and codeAt is 1, which gives code "01" and data "AB".
    if (codeAt < end) {
        frame.code = block.mid(codeAt, qMin<qsizetype>(2, end - codeAt));
        frame.data = block.mid(codeAt + frame.code.size(), end - codeAt - frame.code.size());
    }
    return frame;
}

QByteArray ResponseCode(const QByteArray &block, const FramingSettings &framing)
{
    // Nothing is stripped from the end here, so after a one-character text the second character
    // can be the ETX.
    return block.mid(codePosition(block, framing), 2);
}

ControlAnswer ClassifyControl(const QByteArray &block, const FramingSettings &f)
{
    if (block.isEmpty())
        return ControlAnswer::None;
    const QByteArray CR(1, ControlCharacter::CR);
    if (block == f.ACK + f.ENQ || block == f.ACK + CR + f.ENQ + CR)
        return ControlAnswer::ACKENQ;
    const struct {
        const QByteArray &character;
        ControlAnswer answer;
    } roles[] = {
        {f.ACK, ControlAnswer::ACK}, {f.NAK, ControlAnswer::NAK}, {f.CAN, ControlAnswer::CAN},
        {f.ENQ, ControlAnswer::ENQ}, {f.EOT, ControlAnswer::EOT}, {f.DLE, ControlAnswer::DLE},
    };
    for (const auto &role : roles) {
        // The whole block must match, so a longer block that merely begins with NAK is None.
        // Without the empty test, a role set to no character would match a lone CR.
        if (!role.character.isEmpty() && (block == role.character || block == role.character + CR))
            return role.answer;
    }
    return ControlAnswer::None;
}

ControlAnswer ClassifyControl(const QByteArray &block)
{
    static const FramingSettings protocol;
    return ClassifyControl(block, protocol);
}
