/*
 * Turns YAML nodes into checked values and reports the first thing wrong by throwing ParseFailure,
 * with the node's mark and a message that names the value in the caller's words (what). The
 * readers of single values all go through scalar(), so a map or a list is refused before any
 * conversion. Since an error leaves by exception, a value that comes back has passed its checks.
 */
#include "runner/yamlhelpers.h"

#include "runner/nearestname.h"

#include <QRegularExpression>
#include <QSet>

// Never returns; the readers below rely on this and carry straight on after their checks.
void fail(const YAML::Mark &mark, const QString &message)
{
    throw ParseFailure{mark, message};
}

void failWithoutPlace(const QString &message)
{
    throw ParseFailure{YAML::Mark::null_mark(), message};
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString didYouMean(const QString &word, const QStringList &candidates)
{
    // Empty when no candidate is near enough, so callers append the result without a test.
    const QString nearest = nearestName(word, candidates);
    return nearest.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(quoted(nearest));
}

namespace {

QString text(const YAML::Node &node)
{
    return QString::fromStdString(node.Scalar());
}

} // namespace

QString scalar(const YAML::Node &node, const QString &what)
{
    if (!node.IsScalar())
        fail(node.Mark(), QStringLiteral("%1 must be a single value").arg(what));
    return text(node);
}

QByteArray eightBit(const YAML::Node &node, const QString &what)
{
    const QString value = scalar(node, what);
    for (const QChar c : value) {
        // The first 256 Unicode codes are those of Latin-1, so past this check toLatin1() replaces
        // nothing. The euro sign, U+20AC, is refused here.
        if (c.unicode() > 0xFF)
            fail(node.Mark(), QStringLiteral("%1 holds the character U+%2, which has no 8-bit code")
                                  .arg(what, QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    }
    return value.toLatin1();
}

int integer(const YAML::Node &node, const QString &what, int min, int max)
{
    bool ok = false;
    const int value = scalar(node, what).toInt(&ok);
    // ok is false for an empty value, a fraction such as 1.5 and a number too large for an int, so
    // these fail like one out of range.
    if (!ok || value < min || value > max)
        fail(node.Mark(), QStringLiteral("%1 must be a whole number from %2 to %3, not %4")
                              .arg(what, QString::number(min), QString::number(max), quoted(text(node))));
    return value;
}

int duration(const YAML::Node &node, const QString &what, int maxMs)
{
    QString value = scalar(node, what).trimmed();
    double factor = 1;
    // Tested before the plain s, since 500ms ends in s too and would leave 500m. A number without
    // a unit counts as milliseconds.
    if (value.endsWith(QLatin1String("ms"))) {
        value.chop(2);
    } else if (value.endsWith(QLatin1Char('s'))) {
        value.chop(1);
        factor = 1000;
    }
    bool ok = false;
    // Trimmed again for a space before the unit: "1.5 s" leaves "1.5 ", which gives 1500.
    const double ms = value.trimmed().toDouble(&ok) * factor;
    if (!ok || ms < 0 || ms > maxMs)
        fail(node.Mark(), QStringLiteral("%1 must be a time such as 500ms or 2s (at most %2), not %3")
                              .arg(what, maxMs >= 3600 * 1000 ? QStringLiteral("an hour")
                                                               : QStringLiteral("%1 s").arg(maxMs / 1000),
                                   quoted(text(node))));
    // The cast cuts off the fraction, so the half added first rounds to the nearest millisecond:
    // 0.0016s is 1.6 and becomes 2.
    return int(ms + 0.5);
}

QString pattern(const YAML::Node &node, const QString &what)
{
    const QString value = scalar(node, what);
    const QRegularExpression expression(value);
    // Compiled only as a check, so that a bad pattern fails at its place in the document; the
    // caller gets the text back. The offset counts from 0, the message from 1.
    if (!expression.isValid())
        fail(node.Mark(), QStringLiteral("%1 %2 is no regular expression: %3 at character %4")
                              .arg(what, quoted(value), expression.errorString(),
                                   QString::number(expression.patternErrorOffset() + 1)));
    return value;
}

void checkKeys(const YAML::Node &map, const QStringList &allowed, const QString &what)
{
    if (!map.IsMap())
        fail(map.Mark(), QStringLiteral("%1 must be a map of keys and values").arg(what));
    // Iterating the map yields both entries of a repeated key, where a lookup would find just one,
    // so duplicates have to be caught here.
    QSet<QString> seen;
    for (const auto &entry : map) {
        const QString key = scalar(entry.first, QStringLiteral("a key"));
        // Refused rather than skipped, so that a misspelt optional key does not silently leave its
        // default in force.
        if (!allowed.contains(key))
            fail(entry.first.Mark(),
                 QStringLiteral("unknown key %1 in %2%3").arg(quoted(key), what, didYouMean(key, allowed)));
        if (seen.contains(key))
            fail(entry.first.Mark(), QStringLiteral("the key %1 is given twice").arg(quoted(key)));
        seen.insert(key);
    }
}
