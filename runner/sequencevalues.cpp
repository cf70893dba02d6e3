/*
 * Turns single values of a sequence file into typed settings: each function reads one node and
 * returns a checked value or fails with the node's place. Most hand the text to a converter and
 * pass on its reason when it refuses. The two map forms, a refusal and a fault, first check their
 * keys, then their fields, then whether the fields go together. Nothing is kept between calls, so
 * what a fault depends on, the number of simulated units and the BCC mode, is passed in.
 */
#include "runner/sequencevalues.h"

#include "runner/sequenceoptions.h"
#include "runner/valuewords.h"

namespace {

constexpr int MaxFaultCount = 100;
constexpr int MaxSplitGapMs = 10000;

const QStringList faultKeys = {QStringLiteral("fault"), QStringLiteral("at"), QStringLiteral("count"),
                               QStringLiteral("gap"), QStringLiteral("unit")};
const QStringList refusalKeys = {QStringLiteral("response"), QStringLiteral("data")};

// Only the length is checked: any two bytes pass, and the codes in the message are not a list to
// match.
QByteArray responseCode(const YAML::Node &node, const QString &what)
{
    const QByteArray code = eightBit(node, what);
    if (code.size() != 2)
        fail(node.Mark(), QStringLiteral("a response code has two characters (DR, DW, DH, DA, DE), not %1")
                              .arg(quoted(QString::fromLatin1(code))));
    return code;
}

// Kind and place are read first because the later checks depend on them. simulate is the number of
// simulated units, which bounds the unit names; bcc decides which kinds fit. An absent count or
// unit leaves the value StepFault starts with.
StepFault fault(const YAML::Node &node, int simulate, quint8 bcc)
{
    checkKeys(node, faultKeys, QStringLiteral("simulate"));
    StepFault result;
    const YAML::Node kindNode = node["fault"];
    if (!kindNode)
        fail(node.Mark(), QStringLiteral("simulate names no fault"));
    const QString kind = scalar(kindNode, QStringLiteral("fault"));
    // cardunit-sim spells them without the hyphen ("badbcc"): both are taken.
    if (!FaultNames::kindOf(kind.toLatin1(), &result.fault.kind)) {
        QStringList kinds;
        for (const QByteArray &name : FaultNames::kindNames())
            kinds << QString::fromLatin1(name);
        fail(kindNode.Mark(), QStringLiteral("unknown fault %1%2 (the faults: %3)")
                                  .arg(quoted(kind), didYouMean(kind, kinds), kinds.join(QLatin1String(", "))));
    }

    const YAML::Node atNode = node["at"];
    if (!atNode)
        fail(node.Mark(), QStringLiteral("simulate says not where the fault strikes (at: enq, frame, eot or data)"));
    const QString at = scalar(atNode, QStringLiteral("at"));
    if (!FaultNames::placeOf(at.toLatin1(), &result.fault.place)) {
        QStringList places;
        for (const QByteArray &name : FaultNames::placeNames())
            places << QString::fromLatin1(name);
        fail(atNode.Mark(), QStringLiteral("unknown place %1%2 (at: enq, frame, eot or data)")
                                .arg(quoted(at), didYouMean(at, places)));
    }

    const FaultKind k = result.fault.kind;
    // These three kinds are tied to the data frame, so another place is refused instead of arming
    // a fault that could not strike there.
    const bool frameFault = k == FaultKind::BadBcc || k == FaultKind::LowerHex || k == FaultKind::NoFinalCr;
    if (frameFault && result.fault.place != FaultPlace::DataFrame)
        fail(atNode.Mark(), QStringLiteral("the fault %1 strikes only the data frame (at: data)").arg(kind));
    // BadBcc is left out on purpose of this check: at the data frame it passes with bcc 1, while
    // LowerHex and NoFinalCr fail unless the mode is 2.
    if ((k == FaultKind::LowerHex || k == FaultKind::NoFinalCr) && bcc != 2)
        fail(kindNode.Mark(), QStringLiteral("the fault %1 needs bcc: 2").arg(kind));

    if (const YAML::Node count = node["count"])
        result.fault.count = integer(count, QStringLiteral("count"), 1, MaxFaultCount);
    const YAML::Node gap = node["gap"];
    // The gap is required for a split and refused for other kinds, so a gap in the file is not
    // silently ignored.
    if (k == FaultKind::SplitBlock) {
        if (!gap)
            fail(node.Mark(), QStringLiteral("the fault split needs the gap between its pieces (gap: 120ms)"));
        // The hour given to duration is wider than what a split may take; the next check narrows
        // it to MaxSplitGapMs, so 10000 ms passes and 10001 ms fails with the limit that applies
        // here.
        result.fault.gapMs = duration(gap, QStringLiteral("gap"), 3600 * 1000);
        if (result.fault.gapMs > MaxSplitGapMs)
            fail(gap.Mark(), QStringLiteral("gap must be at most 10s"));
    } else if (gap) {
        fail(gap.Mark(), QStringLiteral("only the fault split takes a gap"));
    }

    // The names come from simulatedUnitName, which parseUnits also uses to name the units, so both
    // sides agree. With simulate 2, only the names for 1 and 2 are taken.
    if (const YAML::Node unit = node["unit"]) {
        result.unit = scalar(unit, QStringLiteral("unit"));
        QStringList names;
        for (int n = 1; n <= simulate; ++n)
            names << simulatedUnitName(n);
        if (!names.contains(result.unit))
            fail(unit.Mark(), QStringLiteral("no simulated unit is named %1 (this run has %2)")
                                  .arg(quoted(result.unit), names.join(QLatin1String(", "))));
    }
    return result;
}

} // namespace

CommSettingRecord lineSettings(const YAML::Node &node)
{
    CommSettingRecord record;
    QString error;
    // The converter writes either the record or the reason. As fail does not return, a record that
    // was refused cannot reach the caller.
    if (!lineSettingsFromText(scalar(node, QStringLiteral("line")), &record, &error))
        fail(node.Mark(), error);
    return record;
}

quint8 bccMode(const YAML::Node &node)
{
    quint8 mode = 1;
    QString error;
    if (!bccModeFromText(scalar(node, QStringLiteral("bcc")), &mode, &error))
        fail(node.Mark(), error);
    return mode;
}

bool stopOnFail(const YAML::Node &node)
{
    const QString value = scalar(node, QStringLiteral("on-fail"));
    if (value == QLatin1String("stop"))
        return true;
    if (value == QLatin1String("continue"))
        return false;
    // No return follows, so this function relies on fail not coming back. The match is exact:
    // "Stop" ends here too.
    fail(node.Mark(), QStringLiteral("on-fail must be stop or continue, not %1").arg(quoted(value)));
}

// The result is not null: a name the catalogue does not know fails here, so callers may use the
// entry without a check.
const CatalogueEntry *catalogueEntry(const YAML::Node &node)
{
    QString error;
    const CatalogueEntry *entry = catalogueEntryNamed(scalar(node, QStringLiteral("command")), &error);
    if (!entry)
        fail(node.Mark(), error);
    return entry;
}

bool isReadCommand(const CatalogueEntry &entry)
{
    // The codes are C strings, so their text must be compared; == would compare pointers.
    return qstrcmp(entry.code, "CRC") == 0 || qstrcmp(entry.code, "CRG") == 0;
}

OutcomeKind outcome(const YAML::Node &node)
{
    const QString name = scalar(node, QStringLiteral("the outcome"));
    OutcomeKind kind = OutcomeKind::Ok;
    if (!outcomeFromName(name, &kind))
        fail(node.Mark(), QStringLiteral("unknown outcome %1%2 (the outcomes: %3)")
                              .arg(quoted(name), didYouMean(name, outcomeNames()),
                                   outcomeNames().join(QLatin1String(", "))));
    return kind;
}

Refusal refusal(const YAML::Node &node)
{
    // The scalar form is settled before any key is looked up. The word none gives an unset
    // Refusal, and any other scalar fails.
    if (node.IsScalar()) {
        if (scalar(node, QStringLiteral("refused")) != QLatin1String("none"))
            fail(node.Mark(), QStringLiteral("refused takes a map, as {response: DA, data: \"^E\"}, or none"));
        return Refusal();
    }
    checkKeys(node, refusalKeys, QStringLiteral("refused"));
    Refusal result;
    if (const YAML::Node response = node["response"])
        result.response = responseCode(response, QStringLiteral("response"));
    if (const YAML::Node data = node["data"])
        result.dataPattern = pattern(data, QStringLiteral("data"));
    // An empty map fails here, so an unset Refusal comes back only from the word none, not from a
    // map whose fields were forgotten.
    if (!result.isSet())
        fail(node.Mark(), QStringLiteral("refused needs a response, a data expression or both"));
    return result;
}

QList<StepFault> faults(const YAML::Node &node, int simulate, quint8 bcc)
{
    // Checked before the node's form, so even an empty list fails without simulated units. This
    // also means fault has at least one unit name to offer.
    if (simulate <= 0)
        fail(node.Mark(), QStringLiteral("simulate arms a fault of a simulated unit: it needs --simulate N"));
    QList<StepFault> result;
    // The faults keep the order of the file, and one bad item fails the whole list. An empty list
    // gives no faults; a node that is not a list is read as one fault.
    if (node.IsSequence()) {
        for (const YAML::Node &item : node)
            result.append(fault(item, simulate, bcc));
    } else {
        result.append(fault(node, simulate, bcc));
    }
    return result;
}
