#include "core/terminaltext.h"

#include <QStringList>

namespace {

// The characters that change how the text around them is ordered (the
// bidirectional embeddings, overrides and isolates) and the line and
// paragraph separators.
bool reordersText(char32_t code)
{
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E
        || code == 0x200F || code == 0x061C || code == 0x2028 || code == 0x2029;
}

} // namespace

QString TerminalText::shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate()) { // a half of a pair alone is no character
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        if (code < 0x20 || code == 0x7F)
            out += QStringLiteral("<%1>").arg(uint(code), 2, 16, QLatin1Char('0')).toUpper();
        else if ((code >= 0x80 && code < 0xA0) || reordersText(code))
            out += QStringLiteral("<U+%1>").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString TerminalText::shown(const QByteArray &utf8)
{
    // fromUtf8 gives U+FFFD for every byte that does not belong to a character.
    return shown(QString::fromUtf8(utf8));
}

QString TerminalText::shownLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = shown(line);
    return lines.join(QLatin1Char('\n'));
}
