/*
 * Substitutes bytes in one left-to-right scan, overwriting them in a copy when both texts are one
 * byte long and otherwise joining the stretches between matches into a new array.
 */
#include "core/replacetext.h"

QByteArray ReplaceText(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    // An empty search text is found at every position without moving from forward, so the loop
    // below would never end.
    if (search.isEmpty())
        return text;
    qsizetype found = text.indexOf(search);
    if (found < 0)
        return text;

    if (search.size() == 1 && replacement.size() == 1) {
        // One character for another, in one pass (NUL and CR in the monitor's ASCII mode).
        QByteArray result = text;
        char *data = result.data();
        const char from = search.at(0);
        const char to = replacement.at(0);
        for (qsizetype i = found; i < result.size(); ++i) {
            if (data[i] == from)
                data[i] = to;
        }
        return result;
    }

    QByteArray result;
    result.reserve(text.size());
    qsizetype from = 0;
    // For "a,b" with "," replaced by "; ", one turn appends "a" and "; " and sets from to 2; the
    // tail "b" is added after the loop.
    while (found >= 0) {
        result.append(text.constData() + from, found - from);
        result.append(replacement);
        from = found + search.size();
        found = text.indexOf(search, from);
    }
    result.append(text.constData() + from, text.size() - from);
    return result;
}
