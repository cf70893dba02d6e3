#include "ui/monitorlayout.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <QtMath>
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

MonitorLayout::MonitorLayout(QTextDocument *document) : QPlainTextDocumentLayout(document)
{
    // The plain text layout tells of a new width (and of any change) by an
    // update: the next block is laid out by it, and its width taken again.
    connect(this, &QAbstractTextDocumentLayout::update, this, [this] { m_lineWidth = -1; });
}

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
    auto *self = const_cast<MonitorLayout *>(this);
    // A block not laid out yet is laid out here, once, with its indent; the
    // plain text layout then finds it laid out and keeps it.
    if (block.isValid() && block.layout() && block.layout()->lineCount() == 0)
        self->layoutBlockOnce(block); // left to the plain layout while the width is not known
    const QRectF laidOut = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) {
        const QTextLine first = block.layout()->lineAt(0);
        self->m_margin = first.x();
        self->m_lineWidth = first.width();
    }
    // Laid out again by the plain text layout itself (a change within the
    // block): the indent once more.
    if (!self->indentBlock(block))
        return laidOut;
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

int MonitorLayout::indentOf(const QTextBlock &block) const
{
    // The marks are at the start: read those characters, not the whole block.
    QString start;
    const int startLength = qMin(block.length() - 1, StampLength + 3);
    for (int i = 0; i < startLength; ++i)
        start += document()->characterAt(block.position() + i);
    return continuationIndent(start);
}

void MonitorLayout::layLines(const QTextBlock &block, qreal margin, qreal available, int indentChars)
{
    QTextLayout *layout = block.layout();
    const QString text = block.text();
    qreal indent = 0;
    bool note = false;
    if (indentChars > 0) {
        // Room for a few characters beside the indent, however narrow the box.
        const QFontMetricsF metrics(document()->defaultFont());
        indent = qMax(0.0, qMin(metrics.horizontalAdvance(text.left(indentChars)),
                                available - 8 * metrics.averageCharWidth()));
        int dataColumn = 0;
        note = !isBlockLine(text, &dataColumn);
    }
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
        if (note && end < text.size()) {
            const int open = openQuoteBefore(text, end);
            if (open > line.textStart())
                line.setNumColumns(open - line.textStart());
        }
        line.setPosition(QPointF(margin + in, y));
        y += line.height();
        if (line.leading() < 0)
            y += qCeil(line.leading());
    }
    layout->endLayout();

    QTextBlock counted = block;
    const int before = document()->lineCount();
    counted.setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (document()->lineCount() != before)
        emit documentSizeChanged(documentSize());
}

void MonitorLayout::layoutBlockOnce(const QTextBlock &block)
{
    // As the plain text layout lays a block out, with the continuation
    // indented from the start, at the width it gave the blocks last.
    if (m_lineWidth <= 0)
        return;
    block.layout()->setTextOption(document()->defaultTextOption());
    layLines(block, m_margin, m_lineWidth, indentOf(block));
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
    const int indentChars = indentOf(block);
    if (indentChars == 0)
        return false;
    layLines(block, margin, first.width(), indentChars);
    return true;
}
