/*
 * Turns each byte into itself or a four-character code: 0x0A gives <0A>.
 */
#include "core/printablebytes.h"

QString printableBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // A signed char would make 0x80 and above negative.
        const uchar code = uchar(c);
        if (code >= 0x20 && code < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}
