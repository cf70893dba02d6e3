/*
 * Renders a block as text for the monitor, as hex pairs or with the two troublesome characters
 * replaced.
 */
#include "monitor/convertcode.h"

#include "core/replacetext.h"

QByteArray ConvertCode(const QByteArray &text, const QByteArray &mode)
{
    if (mode == "HEX") {
        static const char digits[] = "0123456789ABCDEF";
        if (text.isEmpty())
            return {};
        // Pairs separated by one blank: 3 characters each, less the last blank.
        QByteArray result(text.size() * 3 - 1, ' ');
        char *out = result.data();
        // The buffer already holds the blanks, so the loop writes digits and steps over every
        // third character: bytes 02 41 give "02 41", 5 characters.
        for (qsizetype i = 0; i < text.size(); ++i, out += 3) {
            const quint8 code = quint8(text.at(i));
            out[0] = digits[code >> 4];
            out[1] = digits[code & 0x0F];
        }
        return result;
    }
    if (mode == "ASCII") {
        const QByteArray one(1, '\x01');
        return ReplaceText(ReplaceText(text, QByteArray(1, '\0'), one), QByteArray(1, '\r'), one);
    }
    return {};
}
