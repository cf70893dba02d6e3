/*
 * Wraps long monitor lines with their continuation set in from the margin. When a block's
 * rectangle is asked for, the base class lays the block out first; a block that took two or more
 * lines is then laid out again with its later lines moved right. How far they move is read from
 * the first characters of the text, and the new lines stay in the block's own QTextLayout, where
 * the next call finds them and leaves them as they are.
 */
#include "ui/monitorlayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The time in front of a block's line: "hh:mm:ss.zzz " and a gap of seven.
constexpr int StampLength = 21;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The size test must come first: the pattern reads characters 0 to 12 and the last test reads
// character 20. A 9 in the pattern accepts a digit or a dash, and characters 13 to 19 are not
// looked at.
bool isStamp(const QString &line)
{
    if (line.size() < StampLength)
        return false;
    // "--:--:--.---" when the time of day is not known.
    static const char pattern[] = "99:99:99.999 ";
    for (int i = 0; pattern[i]; ++i) {
        const QChar c = line.at(i);
        if (pattern[i] == '9' ? !isDigit(c) && c != QLatin1Char('-') : c != QLatin1Char(pattern[i]))
            return false;
    }
    return line.at(StampLength - 1) == QLatin1Char(' ');
}

bool isMark(const QString &line, int at)
{
    return line.size() >= at + 3 && (line.at(at) == QLatin1Char('S') || line.at(at) == QLatin1Char('R'))
        && line.at(at + 1) == QLatin1Char('D') && line.at(at + 2) == QLatin1Char(':');
}

// The quote that opens a field still open at `end`, or -1.
int openQuoteBefore(const QString &text, int end)
{
    int open = -1;
    // Each quote flips the state. In a "b" "c the quotes at 2 and 4 cancel out and the one at 6
    // stays open, so 6 is returned.
    for (int i = 0; i < end && i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('"'))
            open = open < 0 ? i : -1;
    return open;
}

} // namespace

MonitorLayout::MonitorLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

bool MonitorLayout::isBlockLine(const QString &line, int *dataColumn)
{
    int at = 0;
    if (isStamp(line))
        at = StampLength;
    if (!isMark(line, at))
        return false;
    *dataColumn = at + 3;
    return true;
}

int MonitorLayout::continuationIndent(const QString &line)
{
    int column = 0;
    if (isBlockLine(line, &column))
        return column;
    int blanks = 0;
    while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return blanks > 0 ? blanks + 2 : 0;
}

QRectF MonitorLayout::blockBoundingRect(const QTextBlock &block) const
{
    // This call must come before indentBlock, which reads the lines that it makes. After a change
    // the rectangle is asked for again, since this one was measured on the old lines.
    const QRectF laidOut = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!const_cast<MonitorLayout *>(this)->indentBlock(block))
        return laidOut;
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

bool MonitorLayout::indentBlock(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() < 2)
        return false;
    const QTextLine first = layout->lineAt(0);
    const qreal margin = first.x();
    // Laid out here before: its second line stands in from the margin.
    if (layout->lineAt(1).x() > margin + 0.5)
        return false;
    // The marks are at the start: read those characters, not the whole block.
    QString start;
    // length() counts the block separator as well, hence the minus one. 21 + 3 characters are
    // enough to recognise a stamp with its mark.
    const int startLength = qMin(block.length() - 1, StampLength + 3);
    for (int i = 0; i < startLength; ++i)
        start += document()->characterAt(block.position() + i);
    const int indentChars = continuationIndent(start);
    if (indentChars == 0)
        return false;
    const QString text = block.text();
    const qreal available = first.width();
    // Room for a few characters beside the indent, however narrow the box.
    const QFontMetricsF metrics(document()->defaultFont());
    // Keeps at least eight average characters beside the indent: with 300 available and 7 per
    // character, the indent is at most 300 - 56 = 244.
    const qreal indent = qMax(0.0, qMin(metrics.horizontalAdvance(text.left(indentChars)),
                                        available - 8 * metrics.averageCharWidth()));
    int dataColumn = 0;
    const bool note = !isBlockLine(text, &dataColumn);

    layout->beginLayout();
    qreal y = 0;
    for (int number = 0;; ++number) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal in = number == 0 ? 0 : indent;
        line.setLineWidth(available - in);
        const int end = line.textStart() + line.textLength();
        // The full width has shown where the line would break. If that is inside a quoted field,
        // the line is cut short before the quote: a line from 0 to 60 with a quote open since 50
        // gets 50 columns. A field that opens at the line's own start is broken inside, as a cut
        // there would leave no characters in the line.
        if (note && end < text.size()) {
            const int open = openQuoteBefore(text, end);
            if (open > line.textStart())
                line.setNumColumns(open - line.textStart());
        }
        line.setPosition(QPointF(margin + in, y));
        y += line.height();
    }
    layout->endLayout();

    // The copy is a handle to the same block, needed because setLineCount is not const. The
    // document's size is counted in lines, so a changed total has to be announced for the scroll
    // range to follow.
    QTextBlock counted = block;
    const int before = document()->lineCount();
    counted.setLineCount(layout->lineCount());
    if (document()->lineCount() != before)
        emit documentSizeChanged(documentSize());
    return true;
}
