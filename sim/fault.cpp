/*
 * Translates fault places and kinds to words and back by walking two constant tables, which also
 * supply the lists of names. A new place or kind needs a row here: without one its name comes back
 * empty and no word leads to it.
 */
#include "sim/fault.h"

namespace FaultNames {

namespace {

struct PlaceName {
    FaultPlace place;
    const char *name;
};
constexpr PlaceName places[] = {
    {FaultPlace::Enq, "enq"},
    {FaultPlace::Frame, "frame"},
    {FaultPlace::Eot, "eot"},
    {FaultPlace::DataFrame, "data"},
};

struct KindName {
    FaultKind kind;
    const char *name;
};
constexpr KindName kinds[] = {
    {FaultKind::NoAnswer, "no-answer"}, {FaultKind::Nak, "nak"},
    {FaultKind::Can, "can"},            {FaultKind::Dle, "dle"},
    {FaultKind::BadBcc, "bad-bcc"},     {FaultKind::SplitBlock, "split"},
    {FaultKind::LowerHex, "lower-hex"}, {FaultKind::NoFinalCr, "no-cr"},
    {FaultKind::Garbage, "garbage"},    {FaultKind::HangUp, "hang-up"},
};

} // namespace

QByteArray placeName(FaultPlace place)
{
    for (const PlaceName &entry : places) {
        if (entry.place == place)
            return entry.name;
    }
    return {};
}

QByteArray kindName(FaultKind kind)
{
    for (const KindName &entry : kinds) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

QByteArray scriptWord(const QByteArray &name)
{
    // Works on a copy, so the argument keeps its hyphens: "no-answer" gives "noanswer".
    return QByteArray(name).replace('-', QByteArray());
}

QByteArrayList placeNames()
{
    QByteArrayList names;
    for (const PlaceName &entry : places)
        names << entry.name;
    return names;
}

QByteArrayList kindNames()
{
    // In the order of the table and with hyphens; a caller that wants script words passes each
    // through scriptWord.
    QByteArrayList names;
    for (const KindName &entry : kinds)
        names << entry.name;
    return names;
}

bool placeOf(const QByteArray &word, FaultPlace *place)
{
    for (const PlaceName &entry : places) {
        // An exact comparison: the caller lowers the case first, as FaultScript::parse does.
        if (word == entry.name) {
            *place = entry.place;
            return true;
        }
    }
    return false;
}

bool kindOf(const QByteArray &word, FaultKind *kind)
{
    for (const KindName &entry : kinds) {
        const QByteArray name(entry.name);
        // Both "hang-up" and "hangup" match here. For a name without a hyphen, such as "nak", the
        // two comparisons are the same.
        if (word == name || word == scriptWord(name)) {
            *kind = entry.kind;
            return true;
        }
    }
    return false;
}

} // namespace FaultNames
