#pragma once

// The monitor's text layout: the plain text layout, with each line that does
// not fit continuing below, indented past its marks, so that the columns of
// the time, "SD:"/"RD:" and the data stay clear. A block's line continues
// past the time and its mark; a note past its own indent and two blanks more,
// and a note breaks before a quoted field rather than inside it (unless the
// field alone is longer than a line). Each block is laid out once, with its
// indent, as it first comes into view.

#include <QPlainTextDocumentLayout>

class MonitorLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit MonitorLayout(QTextDocument *document);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Where a wrapped line of this text continues: the number of characters
    // it is indented by (0 when it continues at the margin).
    static int continuationIndent(const QString &line);
    // Whether text starts as a block's line: an optional time ("12:00:00.123
    // +  1.2 ") and then "SD:" or "RD:"; *dataColumn is where the data starts.
    static bool isBlockLine(const QString &line, int *dataColumn);

private:
    // A block that is not laid out yet, laid out once with its indent.
    void layoutBlockOnce(const QTextBlock &block);
    // A block that the plain text layout laid out itself (after a change
    // within it), laid out again with its continuation indented; true when
    // it changed.
    bool indentBlock(const QTextBlock &block);
    // The lines of the block, each after the first indented by indentChars
    // characters (a note breaking before a quoted field); counted in the document.
    void layLines(const QTextBlock &block, qreal margin, qreal available, int indentChars);
    int indentOf(const QTextBlock &block) const;

    // Where the plain text layout put the first line of the block it laid
    // out last, and how wide; unknown (-1) after each update it announces.
    qreal m_margin = 0;
    qreal m_lineWidth = -1;
};
