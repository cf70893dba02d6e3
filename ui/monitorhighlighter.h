#pragma once

// The monitor's colours, from the palette's roles so that a dark desktop
// works as well as a light one: the "SD:" mark and what was sent in the
// palette's link colour, received blocks, notes and times in the text colour,
// and a line that tells of a failed step (marked by the monitor box) bold in
// the warning colour (warningcolour.h), which stands apart from the sent
// lines' colour in a light and in a dark palette.
//
// The monitor box lays its text out without shaping (monitorbox.h); control
// characters keep it, so that they are drawn as the font's boxes as before.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class MonitorHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // A block's state when its line tells of a failure.
    static constexpr int FailedState = 1;

    MonitorHighlighter(QTextDocument *document, const QPalette &palette);
    void setPalette(const QPalette &palette);

protected:
    void highlightBlock(const QString &text) override;

private:
    // Each run of control characters (C0, DEL and C1) in the format it has,
    // shaped as the font would be by default.
    void shapeControlCharacters(const QString &text);

    QTextCharFormat m_sent;
    QTextCharFormat m_failed;
};
