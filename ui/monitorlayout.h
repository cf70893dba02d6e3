#pragma once

// The monitor's text layout: the plain text layout, with each line that does
// not fit continuing below, indented past its marks, so that the columns of
// the time, "SD:"/"RD:" and the data stay clear. A block's line continues
// past the time and its mark; a note past its own indent and two blanks more,
// and a note breaks before a quoted field rather than inside it (unless the
// field alone is longer than a line).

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
    // Lays the wrapped block out again with its continuation indented; true
    // when it changed.
    bool indentBlock(const QTextBlock &block);
};
