/*
 * Compares two blocks byte by byte and puts the first difference into words. divergenceDetail
 * finds the position, counted from 0, and partOf walks the frame from its start to name what lies
 * there; positions in the texts count from 1. The two hex lines come first, and a difference line
 * follows unless the recording is empty or the blocks are equal.
 */
#include "runner/divergencedetail.h"

#include "monitor/convertcode.h"

namespace {

QString hex(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("(nothing)") : QString::fromLatin1(ConvertCode(bytes, "HEX"));
}

QString byteHex(char c)
{
    // Without the cast through uchar, a byte from 80 up could be negative as a char and print as
    // FFFFFF80 instead of 80.
    return QStringLiteral("%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
}

// What byte at (from 0) of a framed block is: STX, the text, ETX, BCC.
QString partOf(const QByteArray &block, qsizetype at, const FramingSettings &f)
{
    const qsizetype start = f.STXChar.size() > 0 && block.startsWith(f.STXChar) ? f.STXChar.size() : 0;
    if (start == 0 && !f.STXChar.isEmpty())
        return QStringLiteral("no frame"); // a control character or a bare block
    if (at < start)
        return QStringLiteral("the start character");
    // -1 stands for no end found, and all after the start then counts as text.
    const qsizetype end = f.ETXChar.isEmpty() ? -1 : block.indexOf(f.ETXChar, start);
    if (end >= 0 && at >= end)
        return at < end + f.ETXChar.size() ? QStringLiteral("the end character") : QStringLiteral("the block check");
    const QByteArray text = block.mid(start, end >= 0 ? end - start : -1);
    const qsizetype inText = at - start;
    // A Write's tracks follow its code, each after the separator.
    const bool write = text.startsWith("CW");
    qsizetype fieldStart = 0;
    int field = 1;
    // Only separators that begin before the byte count, so a separator itself belongs to the field
    // it ends.
    for (qsizetype i = 0; i < inText; ++i) {
        if (!f.DataSeparator.isEmpty() && text.mid(i, f.DataSeparator.size()) == f.DataSeparator) {
            ++field;
            fieldStart = i + f.DataSeparator.size();
        }
    }
    if (write) {
        constexpr qsizetype CodeLength = 3;
        if (field == 1 && inText < CodeLength)
            return QStringLiteral("the command code, its byte %1").arg(inText + 1);
        // Track 1 is counted from behind the code: in CWC1, the 1 has inText 3 and is byte 3 - 3 +
        // 1 = 1 of the track.
        if (field == 1)
            fieldStart = CodeLength;
        return QStringLiteral("track %1, its byte %2").arg(field).arg(inText - fieldStart + 1);
    }
    if (field == 1)
        return QStringLiteral("the command text, its byte %1").arg(inText + 1);
    return QStringLiteral("field %1, its byte %2").arg(field).arg(inText - fieldStart + 1);
}

} // namespace

QStringList divergenceDetail(const QByteArray &sent, const QByteArray &recorded, const FramingSettings &framing)
{
    QStringList lines{QStringLiteral("host sent:  ") + hex(sent), QStringLiteral("recording:  ") + hex(recorded)};
    if (recorded.isEmpty())
        return lines;
    qsizetype at = 0;
    while (at < sent.size() && at < recorded.size() && sent.at(at) == recorded.at(at))
        ++at;
    if (at == sent.size() && at == recorded.size())
        return lines;
    // The recording names the part while it still has a byte there; past its end only the host's
    // block does.
    const QString where = partOf(at < recorded.size() ? recorded : sent, at, framing);
    if (at >= sent.size())
        lines << QStringLiteral("the host's block ends at byte %1 (%2): the recording has %3 more bytes")
                     .arg(at + 1)
                     .arg(where)
                     .arg(recorded.size() - at);
    else if (at >= recorded.size())
        lines << QStringLiteral("the host's block goes on past the recording's end at byte %1: %2 more bytes")
                     .arg(at + 1)
                     .arg(sent.size() - at);
    else
        lines << QStringLiteral("first difference at byte %1 (%2): %3 where the recording has %4")
                     .arg(at + 1)
                     .arg(where, byteHex(sent.at(at)), byteHex(recorded.at(at)));
    return lines;
}
