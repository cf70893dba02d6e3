#include "ui/monitorhighlighter.h"

#include "ui/monitorlayout.h"
#include "ui/warningcolour.h"

#include <QPalette>

MonitorHighlighter::MonitorHighlighter(QTextDocument *document, const QPalette &palette)
    : QSyntaxHighlighter(document)
{
    setPalette(palette);
}

void MonitorHighlighter::setPalette(const QPalette &palette)
{
    m_sent.setForeground(palette.brush(QPalette::Link));
    m_failed.setForeground(WarningColour(palette));
    m_failed.setFontWeight(QFont::Bold);
    rehighlight();
}

void MonitorHighlighter::highlightBlock(const QString &text)
{
    if (currentBlockState() == FailedState) {
        setFormat(0, int(text.size()), m_failed);
        return;
    }
    // Only what was sent is coloured: each format range costs the layout of
    // every line that holds one, and received lines and notes are most lines.
    int data = 0;
    if (!MonitorLayout::isBlockLine(text, &data))
        return;
    const int mark = data - 3;
    if (text.at(mark) == QLatin1Char('S'))
        setFormat(mark, int(text.size()) - mark, m_sent);
}
