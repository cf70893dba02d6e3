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
    } else {
        // Only what was sent is coloured: each format range costs the layout of
        // every line that holds one, and received lines and notes are most lines.
        int data = 0;
        if (MonitorLayout::isBlockLine(text, &data)) {
            const int mark = data - 3;
            if (text.at(mark) == QLatin1Char('S'))
                setFormat(mark, int(text.size()) - mark, m_sent);
        }
    }
    shapeControlCharacters(text);
}

namespace {

bool isControl(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

void MonitorHighlighter::shapeControlCharacters(const QString &text)
{
    const int size = int(text.size());
    const QChar *chars = text.constData();
    for (int at = 0; at < size; ++at) {
        if (!isControl(chars[at]))
            continue;
        int end = at + 1;
        while (end < size && isControl(chars[end]))
            ++end;
        // A run never spans the start of the sent format: "SD:" stands before it.
        QTextCharFormat shaped = format(at);
        shaped.setFontStyleStrategy(QFont::PreferDefault);
        setFormat(at, end - at, shaped);
        at = end;
    }
}
