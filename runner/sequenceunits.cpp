/*
 * Turns the units list of a sequence file and the command-line options into sequence.units. The
 * file's entries are read first; then --simulate replaces them outright, or else --port sets
 * devices, --unit drops the units not asked for and --replay may add one. Only what is left is
 * checked for a missing device and for two units on one device. The places in the file and the
 * --port flags are kept in lists that run parallel to sequence.units, so a late check can still
 * point at the right entry. The code after fail and failWithoutPlace counts on their not
 * returning.
 */
#include "runner/sequenceunits.h"

#include "runner/sequencevalues.h"

#include "link/networkaddress.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Each entry is checked against this list before it is read, so a key that parseUnits looks up has
// to stand here too.
const QStringList unitKeys = {QStringLiteral("name"), QStringLiteral("device"), QStringLiteral("line"),
                              QStringLiteral("bcc")};

} // namespace

void parseUnits(const YAML::Node &root, const SequenceOptions &options, Sequence &sequence)
{
    const YAML::Node units = root["units"];
    QList<YAML::Mark> marks;
    QList<YAML::Mark> deviceMarks;
    if (units) {
        if (!units.IsSequence())
            fail(units.Mark(), QStringLiteral("units must be a list"));
        for (const YAML::Node &node : units) {
            checkKeys(node, unitKeys, QStringLiteral("a unit"));
            SequenceUnit unit;
            // The sequence's settings are the defaults. They are copied before the unit's own line
            // and bcc keys are read, since those overwrite them.
            unit.line = sequence.line;
            unit.bccMode = sequence.bccMode;
            const YAML::Node name = node["name"];
            if (!name)
                fail(node.Mark(), QStringLiteral("the unit has no name"));
            unit.name = scalar(name, QStringLiteral("the unit's name"));
            // The first character must be a letter or a digit, so "unit-1.a" passes while ".a",
            // "-a" and an empty name do not.
            static const QRegularExpression fileSafe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
            if (!fileSafe.match(unit.name).hasMatch())
                fail(name.Mark(), QStringLiteral("the unit name %1 may hold only letters, digits, \".\", \"_\" "
                                                 "and \"-\" (it names the unit's trace file)")
                                      .arg(quoted(unit.name)));
            // --port and --unit find a unit by its name, so a name must stand for one unit. The
            // comparison is exact: "A" and "a" are two units.
            for (const SequenceUnit &other : std::as_const(sequence.units)) {
                if (other.name == unit.name)
                    fail(name.Mark(), QStringLiteral("two units are named %1").arg(quoted(unit.name)));
            }
            if (const YAML::Node device = node["device"])
                unit.device = scalar(device, QStringLiteral("the device"));
            if (const YAML::Node line = node["line"])
                unit.line = lineSettings(line);
            if (const YAML::Node bcc = node["bcc"])
                unit.bccMode = bccMode(bcc);
            sequence.units.append(unit);
            marks.append(node.Mark());
            // A unit without a device key has no such place in the file, so its own place stands
            // in. This keeps the list as long as sequence.units.
            deviceMarks.append(node["device"] ? node["device"].Mark() : node.Mark());
        }
    }

    // The file's units have been read and checked by now, so a mistake in them stops a simulated
    // run as well.
    if (options.simulate > 0) {
        if (!options.ports.isEmpty())
            failWithoutPlace(QStringLiteral("--port does not go with --simulate: the simulated units have their own devices"));
        if (!options.units.isEmpty())
            failWithoutPlace(QStringLiteral("--unit does not go with --simulate: the simulated units stand in for all of the file's"));
        // The simulated units stand in for the file's, at the file's settings.
        sequence.units.clear();
        for (int n = 1; n <= options.simulate; ++n) {
            SequenceUnit unit;
            unit.name = simulatedUnitName(n);
            unit.line = sequence.line;
            unit.bccMode = sequence.bccMode;
            sequence.units.append(unit);
        }
        // The simulated units carry no device and have no entries in marks and deviceMarks, so
        // they must not reach the checks below.
        return;
    }

    // Remembers whose device came from --port, so that an error about it names the option and not
    // a place in the file.
    QList<bool> fromPort(sequence.units.size(), false);
    // This runs before --unit drops anything, so --port may name a unit of the file that this run
    // leaves out. When one unit is given twice, the later device replaces the earlier.
    for (const auto &port : options.ports) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < sequence.units.size(); ++i) {
            if (sequence.units.at(i).name == port.first)
                at = i;
        }
        if (at < 0) {
            QStringList names;
            for (const SequenceUnit &unit : std::as_const(sequence.units))
                names << unit.name;
            failWithoutPlace(QStringLiteral("--port %1=%2: the sequence has no unit named %1%3")
                                 .arg(port.first, port.second,
                                      names.isEmpty() ? QStringLiteral(" (it names no units)")
                                                      : didYouMean(port.first, names)));
        }
        sequence.units[at].device = port.second;
        fromPort[at] = true;
    }
    if (!options.units.isEmpty()) {
        QStringList names;
        for (const SequenceUnit &unit : std::as_const(sequence.units))
            names << unit.name;
        // The names are all checked before the first unit is removed, so a misspelt one is
        // compared with the full list.
        for (const QString &name : options.units) {
            if (!names.contains(name))
                failWithoutPlace(QStringLiteral("--unit %1: the sequence has no unit named %1%2")
                                     .arg(name, names.isEmpty() ? QStringLiteral(" (it names no units)")
                                                                : didYouMean(name, names)));
        }
        // The units left out need no device on this rig.
        for (qsizetype i = sequence.units.size() - 1; i >= 0; --i) {
            // Going from last to first, a removal shifts only entries already looked at. With
            // units a, b, c and --unit b, c goes at index 2, b stays at 1 and a goes at 0. The
            // four lists lose the same index, or marks and flags would belong to the wrong unit.
            if (!options.units.contains(sequence.units.at(i).name)) {
                sequence.units.removeAt(i);
                marks.removeAt(i);
                deviceMarks.removeAt(i);
                fromPort.removeAt(i);
            }
        }
    }
    // --replay puts the recording behind every unit: a file that names no
    // units gets one, as --simulate 1 would give it.
    if (options.replay && !units) {
        // Only a missing units key leads here; an empty list still fails just below. The new unit
        // gets no marks and no flag, which holds because --replay returns before those lists are
        // read.
        SequenceUnit unit;
        unit.name = QStringLiteral("replay");
        unit.line = sequence.line;
        unit.bccMode = sequence.bccMode;
        sequence.units.append(unit);
    }
    if (sequence.units.isEmpty())
        fail(units ? units.Mark() : root.Mark(),
             QStringLiteral("the sequence names no units (add units, or run with --simulate N or --replay TRACE)"));
    // The file's devices are never opened under --replay.
    if (options.replay)
        return;

    // One key is added per unit, in order, so the index of a key found here is also the index of
    // its unit in sequence.units.
    QList<QString> devices;
    for (qsizetype i = 0; i < sequence.units.size(); ++i) {
        const SequenceUnit &unit = sequence.units.at(i);
        if (unit.device.isEmpty())
            fail(marks.at(i), QStringLiteral("the unit %1 has no device (give one here, or --port %1=DEVICE)")
                                  .arg(unit.name));
        // A network line is named right before anything is sent; its server
        // is only reached when the run opens it.
        QString key;
        if (NetworkAddress::isNetworkName(unit.device)) {
            QString why;
            const std::optional<NetworkAddress> address = NetworkAddress::parse(unit.device, &why);
            if (!address) {
                if (fromPort.at(i))
                    failWithoutPlace(QStringLiteral("--port %1=%2: ").arg(unit.name, unit.device) + why);
                fail(deviceMarks.at(i), why);
            }
            // Host names do not tell upper from lower case, so two spellings of one address must
            // give the same key.
            key = address->name().toLower();
        } else {
            // Two paths to one device (a by-id link and its tty) are one device.
            const QString canonical = QFileInfo(unit.device).canonicalFilePath();
            // canonicalFilePath is empty when the path does not exist; the text as given is then
            // the key, so missing devices with different paths do not count as one.
            key = canonical.isEmpty() ? unit.device : canonical;
        }
        const qsizetype other = devices.indexOf(key);
        if (other >= 0) {
            const QString message = QStringLiteral("the units %1 and %2 are on one device (%3)")
                                        .arg(sequence.units.at(other).name, unit.name, unit.device);
            // A device that --port gave has no place in the file.
            if (fromPort.at(i))
                failWithoutPlace(QStringLiteral("--port %1=%2: ").arg(unit.name, unit.device) + message);
            fail(deviceMarks.at(i), message);
        }
        devices.append(key);
    }
}
