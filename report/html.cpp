/*
 * Builds the frame and the small text pieces that report pages are put together from. page wraps a
 * finished body in a head with the style and the loading policy; it escapes the title but takes
 * the body as markup, so whoever builds the body has to pass plain text through escape first.
 * duration and percent return plain text, not markup.
 */
#include "report/html.h"

namespace {

// The page's look: one column, system fonts only (a report names no font it
// would have to fetch), and the same in print.
constexpr const char *Style = R"(
body { font: 14px/1.4 sans-serif; color: #222; margin: 1.5em auto; max-width: 1100px; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ddd; }
h3 { font-size: 1.05em; margin-bottom: 0.3em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ddd; padding: 2px 8px; text-align: left; vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
.banner { border: 2px solid #D55E00; background: #fff3ec; padding: 0.5em 1em; margin: 0.8em 0; font-weight: bold; }
.ok { color: #00704f; } .bad { color: #b34700; }
.mono, code { font-family: monospace; }
.muted { color: #666; }
.legend span { margin-right: 1.2em; white-space: nowrap; }
svg text { font-family: sans-serif; }
.histograms { display: flex; flex-wrap: wrap; gap: 0.5em 2em; }
figure { margin: 0.5em 0; }
svg { max-width: 100%; height: auto; }
svg .mono { font-family: monospace; }
details { margin: 0.4em 0 1em; }
summary { cursor: pointer; }
@media print { details { display: block; } }
)";

// Tab and line feed are let through; a carriage return counts as a control character here, and so
// does the range 0x80 to 0x9f.
bool isControl(ushort code)
{
    return (code < 0x20 && code != '\t' && code != '\n') || code == 0x7f || (code >= 0x80 && code < 0xa0);
}

} // namespace

namespace Html {

QByteArray escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The loop goes over UTF-16 units. The halves of a surrogate pair match no case and pass
    // unchanged, so characters beyond U+FFFF survive.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += isControl(c.unicode()) ? QChar(0xfffd) : c;
        }
    }
    return out.toUtf8();
}

// Each byte becomes the character with the same number, so 0xe9 turns into é. Bytes that are
// already UTF-8 would be taken apart here.
QByteArray escape(const QByteArray &latin1)
{
    return escape(QString::fromLatin1(latin1));
}

QByteArray page(const QString &title, const QByteArray &body)
{
    QByteArray html;
    html.reserve(body.size() + 2048);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing from outside: no script, no font, no image but what is inline.
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; img-src data:\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + escape(title) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n";
    html += body;
    html += "</body>\n</html>\n";
    return html;
}

// From one minute on the rest is cut off, not rounded: 61 500 ms gives "1 min 01 s" and 7 380 000
// ms gives "2 h 03 min".
QString duration(qint64 ms)
{
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', ms < 10'000 ? 2 : 1);
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QStringLiteral("%1 min %2 s").arg(minutes).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString percent(qint64 part, qint64 whole)
{
    // Without a whole there is no share to show, and zero must not reach the division.
    if (whole <= 0)
        return QStringLiteral("–");
    // Nothing and everything go without a decimal: 8 of 8 is "100 %", while 1 of 8 is "12.5 %".
    return QStringLiteral("%1 %").arg(100.0 * double(part) / double(whole), 0, 'f', part == 0 || part == whole ? 0 : 1);
}

} // namespace Html
