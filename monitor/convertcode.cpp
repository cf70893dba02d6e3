#include "convertcode.h"

#include "modfunction.h"

QByteArray ConvertCode(const QByteArray &text, const QByteArray &mode)
{
    if (mode == "HEX") {
        QByteArray result;
        result.reserve(text.size() * 3);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0)
                result.append(' ');
            AppendHexPair(result, quint8(text.at(i)));
        }
        return result;
    }
    if (mode == "ASCII") {
        const QByteArray one(1, '\x01');
        return ReplaceText(ReplaceText(text, QByteArray(1, '\0'), one), QByteArray(1, '\r'), one);
    }
    return {};
}
