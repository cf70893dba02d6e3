#include "sim/faultscript.h"

#include <QStringList>

namespace FaultScript {

namespace {

struct PlaceName {
    const char *name;
    FaultPlace place;
};
constexpr PlaceName placeNames[] = {
    {"enq", FaultPlace::Enq},
    {"frame", FaultPlace::Frame},
    {"eot", FaultPlace::Eot},
    {"data", FaultPlace::DataFrame},
};

struct KindName {
    const char *name;
    FaultKind kind;
};
constexpr KindName kindNames[] = {
    {"noanswer", FaultKind::NoAnswer}, {"nak", FaultKind::Nak},
    {"can", FaultKind::Can},           {"dle", FaultKind::Dle},
    {"badbcc", FaultKind::BadBcc},     {"split", FaultKind::SplitBlock},
    {"lowerhex", FaultKind::LowerHex}, {"nocr", FaultKind::NoFinalCr},
    {"garbage", FaultKind::Garbage},   {"hangup", FaultKind::HangUp},
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A whole number from 0 to 10000, digits only.
bool parseNumber(const QByteArray &text, int *value)
{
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
    const QList<QByteArray> words = text.simplified().toLower().split(' ');
    if (words.size() < 2 || words[0].isEmpty())
        return fail(error, QStringLiteral("a fault is: <place> <kind> [<count>] [gap <ms>]"));

    Fault parsed;
    bool known = false;
    for (const PlaceName &entry : placeNames) {
        if (words[0] == entry.name) {
            parsed.place = entry.place;
            known = true;
        }
    }
    if (!known)
        return fail(error, QStringLiteral("unknown place \"%1\" (enq, frame, eot, data)")
                               .arg(QString::fromLatin1(words[0])));
    known = false;
    for (const KindName &entry : kindNames) {
        if (words[1] == entry.name) {
            parsed.kind = entry.kind;
            known = true;
        }
    }
    if (!known)
        return fail(error, QStringLiteral("unknown fault \"%1\" (noanswer, nak, can, dle, badbcc, split, "
                                          "lowerhex, nocr, garbage, hangup)")
                               .arg(QString::fromLatin1(words[1])));

    qsizetype next = 2;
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
    if (parsed.kind == FaultKind::SplitBlock && !haveGap)
        return fail(error, QStringLiteral("split needs its pause: split gap <ms>"));
    if (parsed.kind != FaultKind::SplitBlock && haveGap)
        return fail(error, QStringLiteral("only split takes a gap"));

    *fault = parsed;
    return true;
}

bool parseList(const QByteArray &script, QList<Fault> *faults, QString *error)
{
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
    QString text;
    for (const PlaceName &entry : placeNames) {
        if (entry.place == fault.place)
            text = QLatin1String(entry.name);
    }
    for (const KindName &entry : kindNames) {
        if (entry.kind == fault.kind)
            text += QLatin1Char(' ') + QLatin1String(entry.name);
    }
    text += QLatin1Char(' ') + QString::number(fault.count);
    if (fault.kind == FaultKind::SplitBlock)
        text += QStringLiteral(" gap %1").arg(fault.gapMs);
    return text;
}

} // namespace FaultScript
