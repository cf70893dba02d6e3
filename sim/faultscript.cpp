/*
 * Turns fault texts into Fault values and back, using the word tables of FaultNames. parse() reads
 * the words from left to right with one index and then checks that kind and gap fit together;
 * parseList() calls it for each part of a script. Both fill a local result and hand it over only
 * on success, so the caller's value is unchanged after an error.
 */
#include "sim/faultscript.h"

#include <QStringList>

namespace FaultScript {

namespace {

// The names in a script's words: "data badbcc".
QString scriptNames(const QByteArrayList &names)
{
    QStringList words;
    for (const QByteArray &name : names)
        words << QString::fromLatin1(FaultNames::scriptWord(name));
    return words.join(QLatin1String(", "));
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A whole number from 0 to 10000, digits only.
bool parseNumber(const QByteArray &text, int *value)
{
    // At most five digits keeps toInt() far from overflow: "99999" still converts and is refused
    // by the last comparison, when *value has already been written.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toInt();
    return *value <= 10000;
}

} // namespace

bool parse(const QByteArray &text, Fault *fault, QString *error)
{
    // simplified() folds runs of white space, so split() yields no empty words except a single one
    // for a blank text, which the next check refuses.
    const QList<QByteArray> words = text.simplified().toLower().split(' ');
    if (words.size() < 2 || words[0].isEmpty())
        return fail(error, QStringLiteral("a fault is: <place> <kind> [<count>] [gap <ms>]"));

    Fault parsed;
    if (!FaultNames::placeOf(words[0], &parsed.place))
        return fail(error, QStringLiteral("unknown place \"%1\" (%2)")
                               .arg(QString::fromLatin1(words[0]), scriptNames(FaultNames::placeNames())));
    if (!FaultNames::kindOf(words[1], &parsed.kind))
        return fail(error, QStringLiteral("unknown fault \"%1\" (%2)")
                               .arg(QString::fromLatin1(words[1]), scriptNames(FaultNames::kindNames())));

    qsizetype next = 2;
    // The third word is a count unless it is "gap". For "data split gap 120" the count stays 1,
    // the gap step moves next from 2 to 4, and no word is left over.
    if (next < words.size() && words[next] != "gap") {
        if (!parseNumber(words[next], &parsed.count) || parsed.count < 1)
            return fail(error, QStringLiteral("the count must be a number from 1 to 10000"));
        ++next;
    }
    bool haveGap = false;
    if (next < words.size() && words[next] == "gap") {
        if (next + 1 >= words.size() || !parseNumber(words[next + 1], &parsed.gapMs))
            return fail(error, QStringLiteral("gap takes a pause in milliseconds, 0 to 10000"));
        haveGap = true;
        next += 2;
    }
    if (next < words.size())
        return fail(error, QStringLiteral("unexpected \"%1\"").arg(QString::fromLatin1(words[next])));
    // haveGap is asked rather than gapMs, because "gap 0" is a valid pause and would look like
    // none.
    if (parsed.kind == FaultKind::SplitBlock && !haveGap)
        return fail(error, QStringLiteral("split needs its pause: split gap <ms>"));
    if (parsed.kind != FaultKind::SplitBlock && haveGap)
        return fail(error, QStringLiteral("only split takes a gap"));

    *fault = parsed;
    return true;
}

bool parseList(const QByteArray &script, QList<Fault> *faults, QString *error)
{
    // One bad part refuses the whole script. A script with nothing but separators succeeds with an
    // empty list.
    QList<Fault> parsed;
    for (const QByteArray &part : script.split(';')) {
        if (part.trimmed().isEmpty())
            continue;
        Fault fault;
        QString why;
        if (!parse(part, &fault, &why))
            return fail(error, QStringLiteral("\"%1\": %2").arg(QString::fromLatin1(part.trimmed()), why));
        parsed << fault;
    }
    *faults = parsed;
    return true;
}

QString describe(const Fault &fault)
{
    QString text = QString::fromLatin1(FaultNames::placeName(fault.place)) + QLatin1Char(' ')
                   + QString::fromLatin1(FaultNames::scriptWord(FaultNames::kindName(fault.kind)));
    // The count is written even when it is 1, and the gap only for a split, since parse() refuses
    // it elsewhere: "data split 1 gap 120".
    text += QLatin1Char(' ') + QString::number(fault.count);
    if (fault.kind == FaultKind::SplitBlock)
        text += QStringLiteral(" gap %1").arg(fault.gapMs);
    return text;
}

} // namespace FaultScript
