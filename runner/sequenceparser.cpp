#include "runner/sequenceparser.h"

#include "core/catalogue.h"
#include "runner/nearestname.h"

#include <yaml-cpp/yaml.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>

namespace {

constexpr int MaxRepeat = 100000;
constexpr int MaxPauseMs = 3600 * 1000;
constexpr int MaxTracks = 3;
constexpr int MaxFaultCount = 100;
constexpr int MaxSplitGapMs = 10000;

const QStringList topKeys = {QStringLiteral("name"), QStringLiteral("line"), QStringLiteral("bcc"),
                             QStringLiteral("on-fail"), QStringLiteral("units"), QStringLiteral("steps")};
const QStringList unitKeys = {QStringLiteral("name"), QStringLiteral("device"), QStringLiteral("line"),
                              QStringLiteral("bcc")};
const QStringList stepKeys = {QStringLiteral("name"),   QStringLiteral("command"), QStringLiteral("parameter"),
                              QStringLiteral("data"),   QStringLiteral("expect"),  QStringLiteral("repeat"),
                              QStringLiteral("pause"),  QStringLiteral("on-fail"), QStringLiteral("simulate")};
const QStringList groupKeys = {QStringLiteral("repeat"), QStringLiteral("steps"), QStringLiteral("on-fail")};
const QStringList expectKeys = {QStringLiteral("outcome"), QStringLiteral("response"), QStringLiteral("data"),
                                QStringLiteral("fields"), QStringLiteral("verify")};
const QStringList faultKeys = {QStringLiteral("fault"), QStringLiteral("at"), QStringLiteral("count"),
                               QStringLiteral("gap"), QStringLiteral("unit")};

// Ends the parse with an error at a place in the file.
struct ParseFailure {
    YAML::Mark mark;
    QString message;
};

[[noreturn]] void fail(const YAML::Mark &mark, const QString &message)
{
    throw ParseFailure{mark, message};
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString didYouMean(const QString &word, const QStringList &candidates)
{
    const QString nearest = nearestName(word, candidates);
    return nearest.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(quoted(nearest));
}

QString text(const YAML::Node &node)
{
    return QString::fromStdString(node.Scalar());
}

// A scalar, or the failure naming what it should have been.
QString scalar(const YAML::Node &node, const QString &what)
{
    if (!node.IsScalar())
        fail(node.Mark(), QStringLiteral("%1 must be a single value").arg(what));
    return text(node);
}

// A text that goes on the line: every character must have an 8-bit code.
QByteArray eightBit(const YAML::Node &node, const QString &what)
{
    const QString value = scalar(node, what);
    for (const QChar c : value) {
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
    if (!ok || value < min || value > max)
        fail(node.Mark(), QStringLiteral("%1 must be a whole number from %2 to %3, not %4")
                              .arg(what, QString::number(min), QString::number(max), quoted(text(node))));
    return value;
}

// "500" (milliseconds), "500ms", "2s", "1.5s".
int duration(const YAML::Node &node, const QString &what)
{
    QString value = scalar(node, what).trimmed();
    double factor = 1;
    if (value.endsWith(QLatin1String("ms"))) {
        value.chop(2);
    } else if (value.endsWith(QLatin1Char('s'))) {
        value.chop(1);
        factor = 1000;
    }
    bool ok = false;
    const double ms = value.trimmed().toDouble(&ok) * factor;
    if (!ok || ms < 0 || ms > MaxPauseMs)
        fail(node.Mark(), QStringLiteral("%1 must be a time such as 500ms or 2s (at most an hour), not %2")
                              .arg(what, quoted(text(node))));
    return int(ms + 0.5);
}

bool stopOnFail(const YAML::Node &node)
{
    const QString value = scalar(node, QStringLiteral("on-fail"));
    if (value == QLatin1String("stop"))
        return true;
    if (value == QLatin1String("continue"))
        return false;
    fail(node.Mark(), QStringLiteral("on-fail must be stop or continue, not %1").arg(quoted(value)));
}

// A map whose keys are all among those allowed, each once.
void checkKeys(const YAML::Node &map, const QStringList &allowed, const QString &what)
{
    if (!map.IsMap())
        fail(map.Mark(), QStringLiteral("%1 must be a map of keys and values").arg(what));
    QSet<QString> seen;
    for (const auto &entry : map) {
        const QString key = scalar(entry.first, QStringLiteral("a key"));
        if (!allowed.contains(key))
            fail(entry.first.Mark(),
                 QStringLiteral("unknown key %1 in %2%3").arg(quoted(key), what, didYouMean(key, allowed)));
        if (seen.contains(key))
            fail(entry.first.Mark(), QStringLiteral("the key %1 is given twice").arg(quoted(key)));
        seen.insert(key);
    }
}

// "9600,e,7,1": the rates, lengths, parities and stop bits of the Comm menu.
CommSettingRecord lineSettings(const YAML::Node &node)
{
    const QString value = scalar(node, QStringLiteral("line"));
    const LineRange menus = LineRange::menus();
    LineSettings line;
    LineSettingsError error;
    CommSettingRecord record;
    if (ParseLineSettings(value.toLatin1(), menus, &line, &error) && SetLine(&record, line))
        return record;
    QStringList rates;
    for (qint32 rate : menus.baudRates)
        rates << QString::number(rate);
    const QString why[] = {
        QStringLiteral("four values are needed"),
        QStringLiteral("the baud rate is one of ") + ListInWords(rates, QStringLiteral(" and ")),
        QStringLiteral("the parity is n, o or e"),
        QStringLiteral("the data bits are 7 or 8"),
        QStringLiteral("the stop bits are 1 or 2"),
    };
    fail(node.Mark(), QStringLiteral("line %1: %2 (the form is baud,parity,data,stop, as 9600,e,7,1)")
                          .arg(quoted(value), why[int(error.field)]));
}

quint8 bccMode(const YAML::Node &node)
{
    const QString value = scalar(node, QStringLiteral("bcc"));
    if (value == QLatin1String("1"))
        return 1;
    if (value == QLatin1String("2"))
        return 2;
    fail(node.Mark(), QStringLiteral("bcc must be 1 (one byte) or 2 (two hex digits and CR), not %1").arg(quoted(value)));
}

QString pattern(const YAML::Node &node, const QString &what)
{
    const QString value = scalar(node, what);
    const QRegularExpression expression(value);
    if (!expression.isValid())
        fail(node.Mark(), QStringLiteral("%1 %2 is no regular expression: %3 at character %4")
                              .arg(what, quoted(value), expression.errorString(),
                                   QString::number(expression.patternErrorOffset() + 1)));
    return value;
}

const CatalogueEntry *catalogueEntry(const YAML::Node &node)
{
    const QString name = scalar(node, QStringLiteral("command"));
    QStringList names;
    for (const CatalogueEntry &entry : Catalogue()) {
        if (IsHeaderLine(entry.text))
            continue;
        const QByteArray entryName = CommandName(entry.text);
        if (name.toLatin1() == entryName && !name.isEmpty())
            return &entry;
        names << QString::fromLatin1(entryName);
    }
    // The whole entry text, hint and all, names its command too.
    const QByteArray given = CommandName(name.toLatin1());
    for (const CatalogueEntry &entry : Catalogue()) {
        if (!IsHeaderLine(entry.text) && !given.isEmpty() && given == CommandName(entry.text))
            return &entry;
    }
    fail(node.Mark(), QStringLiteral("unknown command %1%2").arg(quoted(name), didYouMean(name, names)));
}

bool isReadCommand(const CatalogueEntry &entry)
{
    return qstrcmp(entry.code, "CRC") == 0 || qstrcmp(entry.code, "CRG") == 0;
}

// One entry of the step list before repeats and groups are unrolled.
struct StepNode {
    bool group = false;
    QString number; // "3", "4.2"
    int repeat = 1;
    SequenceStep step;             // a command step
    QString name;                  // a command step's title name
    YAML::Mark verifyMark;         // where "verify" stands, for the check in run order
    QList<StepNode> children;      // a group
};

class Parser {
public:
    Parser(const QString &file, const SequenceOptions &options) : m_file(file), m_options(options) {}

    void parse(const YAML::Node &root, Sequence *sequence)
    {
        if (!root.IsDefined() || root.IsNull())
            fail(YAML::Mark(), QStringLiteral("the file holds no sequence"));
        checkKeys(root, topKeys, QStringLiteral("the sequence"));

        sequence->file = m_file;
        sequence->name = QFileInfo(m_file).completeBaseName();
        if (const YAML::Node name = root["name"])
            sequence->name = scalar(name, QStringLiteral("name"));
        if (const YAML::Node line = root["line"])
            sequence->line = lineSettings(line);
        if (const YAML::Node bcc = root["bcc"])
            sequence->bccMode = bccMode(bcc);
        m_bccMode = sequence->bccMode;
        bool stop = true;
        if (const YAML::Node onFail = root["on-fail"])
            stop = stopOnFail(onFail);

        parseUnits(root, *sequence);

        const YAML::Node steps = root["steps"];
        if (!steps)
            fail(root.Mark(), QStringLiteral("the sequence has no steps"));
        const QList<StepNode> nodes = parseStepList(steps, QString(), stop);
        flatten(nodes, QStringList(), &sequence->steps);
    }

private:
    void parseUnits(const YAML::Node &root, Sequence &sequence)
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
                unit.line = sequence.line;
                unit.bccMode = sequence.bccMode;
                const YAML::Node name = node["name"];
                if (!name)
                    fail(node.Mark(), QStringLiteral("the unit has no name"));
                unit.name = scalar(name, QStringLiteral("the unit's name"));
                static const QRegularExpression fileSafe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
                if (!fileSafe.match(unit.name).hasMatch())
                    fail(name.Mark(), QStringLiteral("the unit name %1 may hold only letters, digits, \".\", \"_\" "
                                                     "and \"-\" (it names the unit's trace file)")
                                          .arg(quoted(unit.name)));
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
                deviceMarks.append(node["device"] ? node["device"].Mark() : node.Mark());
            }
        }

        if (m_options.simulate > 0) {
            if (!m_options.ports.isEmpty())
                throwPlain(QStringLiteral("--port does not go with --simulate: the simulated units have their own devices"));
            // The simulated units stand in for the file's, at the file's settings.
            sequence.units.clear();
            for (int n = 1; n <= m_options.simulate; ++n) {
                SequenceUnit unit;
                unit.name = simulatedUnitName(n);
                unit.line = sequence.line;
                unit.bccMode = sequence.bccMode;
                sequence.units.append(unit);
            }
            return;
        }

        for (const auto &port : m_options.ports) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < sequence.units.size(); ++i) {
                if (sequence.units.at(i).name == port.first)
                    at = i;
            }
            if (at < 0) {
                QStringList names;
                for (const SequenceUnit &unit : std::as_const(sequence.units))
                    names << unit.name;
                throwPlain(QStringLiteral("--port %1=%2: the sequence has no unit named %1%3")
                               .arg(port.first, port.second,
                                    names.isEmpty() ? QStringLiteral(" (it names no units)")
                                                    : didYouMean(port.first, names)));
            }
            sequence.units[at].device = port.second;
        }
        if (sequence.units.isEmpty())
            fail(units ? units.Mark() : root.Mark(),
                 QStringLiteral("the sequence names no units (add units, or run with --simulate N)"));

        QList<QString> devices;
        for (qsizetype i = 0; i < sequence.units.size(); ++i) {
            const SequenceUnit &unit = sequence.units.at(i);
            if (unit.device.isEmpty())
                fail(marks.at(i), QStringLiteral("the unit %1 has no device (give one here, or --port %1=DEVICE)")
                                      .arg(unit.name));
            // Two paths to one device (a by-id link and its tty) are one device.
            const QString canonical = QFileInfo(unit.device).canonicalFilePath();
            const QString key = canonical.isEmpty() ? unit.device : canonical;
            const qsizetype other = devices.indexOf(key);
            if (other >= 0)
                fail(deviceMarks.at(i), QStringLiteral("the units %1 and %2 are on one device (%3)")
                                            .arg(sequence.units.at(other).name, unit.name, unit.device));
            devices.append(key);
        }
    }

    QList<StepNode> parseStepList(const YAML::Node &list, const QString &prefix, bool stop)
    {
        if (!list.IsSequence())
            fail(list.Mark(), QStringLiteral("steps must be a list"));
        if (list.size() == 0)
            fail(list.Mark(), QStringLiteral("the list of steps is empty"));
        QList<StepNode> nodes;
        int number = 0;
        for (const YAML::Node &node : list) {
            const QString numberText = prefix + QString::number(++number);
            if (node.IsMap() && node["steps"])
                nodes.append(parseGroup(node, numberText, stop));
            else
                nodes.append(parseStep(node, numberText, stop));
        }
        return nodes;
    }

    StepNode parseGroup(const YAML::Node &node, const QString &number, bool stop)
    {
        if (node["command"])
            fail(node["command"].Mark(), QStringLiteral("a step has either a command or steps of its own, not both"));
        checkKeys(node, groupKeys, QStringLiteral("a group of steps"));
        StepNode group;
        group.group = true;
        group.number = number;
        if (const YAML::Node repeat = node["repeat"])
            group.repeat = integer(repeat, QStringLiteral("repeat"), 1, MaxRepeat);
        if (const YAML::Node onFail = node["on-fail"])
            stop = stopOnFail(onFail);
        group.children = parseStepList(node["steps"], number + QLatin1Char('.'), stop);
        return group;
    }

    StepNode parseStep(const YAML::Node &node, const QString &number, bool stop)
    {
        checkKeys(node, stepKeys, QStringLiteral("a step"));
        StepNode result;
        result.number = number;
        SequenceStep &step = result.step;
        step.line = node.Mark().line + 1;
        step.stopOnFail = stop;

        const YAML::Node command = node["command"];
        if (!command)
            fail(node.Mark(), QStringLiteral("the step names no command"));
        const CatalogueEntry &entry = *catalogueEntry(command);
        const QString commandName = QString::fromLatin1(CommandName(entry.text));
        step.entryText = entry.text;
        step.writesTracks = entry.source == ParameterSource::WriteDataBox;
        result.name = commandName;
        if (const YAML::Node name = node["name"])
            result.name = scalar(name, QStringLiteral("name"));

        if (const YAML::Node parameter = node["parameter"]) {
            if (entry.source != ParameterSource::ParameterBox)
                fail(parameter.Mark(), entry.source == ParameterSource::WriteDataBox
                                           ? QStringLiteral("%1 takes write data (data: a list of tracks), not a parameter")
                                                 .arg(commandName)
                                           : QStringLiteral("%1 takes no parameter").arg(commandName));
            step.parameter = QString::fromLatin1(eightBit(parameter, QStringLiteral("the parameter")));
        }
        if (const YAML::Node data = node["data"]) {
            if (entry.source != ParameterSource::WriteDataBox)
                fail(data.Mark(), entry.source == ParameterSource::ParameterBox
                                      ? QStringLiteral("%1 takes a parameter, not write data").arg(commandName)
                                      : QStringLiteral("%1 takes no write data").arg(commandName));
            step.tracks = tracks(data);
        }

        if (const YAML::Node expect = node["expect"])
            parseExpectation(expect, entry, &result);
        if (const YAML::Node repeat = node["repeat"])
            result.repeat = integer(repeat, QStringLiteral("repeat"), 1, MaxRepeat);
        if (const YAML::Node pause = node["pause"])
            step.pauseMs = duration(pause, QStringLiteral("pause"));
        if (const YAML::Node onFail = node["on-fail"])
            step.stopOnFail = stopOnFail(onFail);
        if (const YAML::Node simulate = node["simulate"])
            step.faults = faults(simulate);
        return result;
    }

    QList<QByteArray> tracks(const YAML::Node &data)
    {
        if (!data.IsSequence())
            fail(data.Mark(), QStringLiteral("data must be a list of tracks, as [\"%B1234^TEST?\", \";1234=5678?\", \"\"]"));
        if (data.size() == 0 || data.size() > MaxTracks)
            fail(data.Mark(), QStringLiteral("data holds one to three tracks, not %1").arg(data.size()));
        QList<QByteArray> result;
        int number = 0;
        for (const YAML::Node &track : data) {
            const QString what = QStringLiteral("track %1").arg(++number);
            const QByteArray value = eightBit(track, what);
            if (value.contains('\r') || value.contains('\n') || value.contains(ControlCharacter::US))
                fail(track.Mark(), QStringLiteral("%1 holds a line break or the field separator; each track is one "
                                                  "entry of the list").arg(what));
            result.append(value);
        }
        return result;
    }

    void parseExpectation(const YAML::Node &node, const CatalogueEntry &entry, StepNode *result)
    {
        StepExpectation &expect = result->step.expect;
        if (node.IsScalar()) {
            expect.outcome = outcome(node);
            return;
        }
        checkKeys(node, expectKeys, QStringLiteral("expect"));
        if (const YAML::Node value = node["outcome"])
            expect.outcome = outcome(value);
        const bool ok = expect.outcome == OutcomeKind::Ok;
        const auto onlyWithOk = [&](const YAML::Node &value, const char *key) {
            if (!ok)
                fail(value.Mark(), QStringLiteral("%1 is checked only when the step is expected to be ok")
                                       .arg(QLatin1String(key)));
        };
        if (const YAML::Node value = node["response"]) {
            onlyWithOk(value, "response");
            expect.response = eightBit(value, QStringLiteral("response"));
            if (expect.response.size() != 2)
                fail(value.Mark(), QStringLiteral("a response code has two characters (DR, DW, DH, DA, DE), not %1")
                                       .arg(quoted(QString::fromLatin1(expect.response))));
        }
        if (const YAML::Node value = node["data"]) {
            onlyWithOk(value, "data");
            expect.dataPattern = pattern(value, QStringLiteral("data"));
        }
        if (const YAML::Node value = node["fields"]) {
            onlyWithOk(value, "fields");
            if (!value.IsMap())
                fail(value.Mark(), QStringLiteral("fields must map field numbers to expressions, as {1: \"^%B\"}"));
            for (const auto &field : value) {
                const int number = integer(field.first, QStringLiteral("a field number"), 1, 1000);
                if (expect.fieldPatterns.contains(number))
                    fail(field.first.Mark(), QStringLiteral("field %1 is given twice").arg(number));
                expect.fieldPatterns.insert(number, pattern(field.second, QStringLiteral("field %1").arg(number)));
            }
        }
        if (const YAML::Node value = node["verify"]) {
            onlyWithOk(value, "verify");
            if (scalar(value, QStringLiteral("verify")) != QLatin1String("written"))
                fail(value.Mark(), QStringLiteral("verify takes only \"written\""));
            if (!isReadCommand(entry))
                fail(value.Mark(), QStringLiteral("verify: written checks what a Read returns, not %1")
                                       .arg(QString::fromLatin1(CommandName(entry.text))));
            expect.verifyWritten = true;
            result->verifyMark = value.Mark();
        }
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

    QList<StepFault> faults(const YAML::Node &node)
    {
        if (m_options.simulate <= 0)
            fail(node.Mark(), QStringLiteral("simulate arms a fault of a simulated unit: it needs --simulate N"));
        QList<StepFault> result;
        if (node.IsSequence()) {
            for (const YAML::Node &item : node)
                result.append(fault(item));
        } else {
            result.append(fault(node));
        }
        return result;
    }

    StepFault fault(const YAML::Node &node)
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
        const bool frameFault = k == FaultKind::BadBcc || k == FaultKind::LowerHex || k == FaultKind::NoFinalCr;
        if (frameFault && result.fault.place != FaultPlace::DataFrame)
            fail(atNode.Mark(), QStringLiteral("the fault %1 strikes only the data frame (at: data)").arg(kind));
        if ((k == FaultKind::LowerHex || k == FaultKind::NoFinalCr) && m_bccMode != 2)
            fail(kindNode.Mark(), QStringLiteral("the fault %1 needs bcc: 2").arg(kind));

        if (const YAML::Node count = node["count"])
            result.fault.count = integer(count, QStringLiteral("count"), 1, MaxFaultCount);
        const YAML::Node gap = node["gap"];
        if (k == FaultKind::SplitBlock) {
            if (!gap)
                fail(node.Mark(), QStringLiteral("the fault split needs the gap between its pieces (gap: 120ms)"));
            result.fault.gapMs = duration(gap, QStringLiteral("gap"));
            if (result.fault.gapMs > MaxSplitGapMs)
                fail(gap.Mark(), QStringLiteral("gap must be at most 10s"));
        } else if (gap) {
            fail(gap.Mark(), QStringLiteral("only the fault split takes a gap"));
        }

        if (const YAML::Node unit = node["unit"]) {
            result.unit = scalar(unit, QStringLiteral("unit"));
            QStringList names;
            for (int n = 1; n <= m_options.simulate; ++n)
                names << simulatedUnitName(n);
            if (!names.contains(result.unit))
                fail(unit.Mark(), QStringLiteral("no simulated unit is named %1 (this run has %2)")
                                      .arg(quoted(result.unit), names.join(QLatin1String(", "))));
        }
        return result;
    }

    // Unrolls repeats and groups in the order the steps run.
    void flatten(const QList<StepNode> &nodes, const QStringList &rounds, QList<SequenceStep> *out)
    {
        for (const StepNode &node : nodes) {
            for (int round = 1; round <= node.repeat; ++round) {
                QStringList here = rounds;
                if (node.repeat > 1)
                    here << QStringLiteral("%1/%2").arg(round).arg(node.repeat);
                if (node.group) {
                    flatten(node.children, here, out);
                    continue;
                }
                if (node.step.expect.verifyWritten && !m_written)
                    fail(node.verifyMark, QStringLiteral("verify: written needs a Write before this step"));
                SequenceStep step = node.step;
                step.title = node.number + QLatin1Char(' ') + node.name;
                if (!here.isEmpty())
                    step.title += QStringLiteral(" (") + here.join(QLatin1String(", ")) + QLatin1Char(')');
                m_written = m_written || step.writesTracks;
                out->append(step);
            }
        }
    }

    [[noreturn]] void throwPlain(const QString &message)
    {
        YAML::Mark none = YAML::Mark::null_mark();
        throw ParseFailure{none, message};
    }

    QString m_file;
    SequenceOptions m_options;
    quint8 m_bccMode = 1;
    bool m_written = false;
};

SequenceError errorAt(const QString &file, const YAML::Mark &mark, const QString &message)
{
    SequenceError error;
    error.file = file;
    if (!mark.is_null()) {
        error.line = mark.line + 1;
        error.column = mark.column + 1;
    }
    error.message = message;
    return error;
}

} // namespace

QString SequenceError::text() const
{
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(file, message);
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

QString simulatedUnitName(int n)
{
    return QStringLiteral("sim-%1").arg(n);
}

bool parseSequence(const QByteArray &yaml, const QString &file, const SequenceOptions &options,
                   Sequence *sequence, SequenceError *error)
{
    Sequence parsed;
    try {
        const YAML::Node root = YAML::Load(yaml.toStdString());
        Parser(file, options).parse(root, &parsed);
    } catch (const ParseFailure &failure) {
        *error = errorAt(file, failure.mark, failure.message);
        return false;
    } catch (const YAML::Exception &exception) {
        *error = errorAt(file, exception.mark, QString::fromStdString(exception.msg));
        return false;
    }
    *sequence = parsed;
    return true;
}

bool loadSequence(const QString &path, const SequenceOptions &options, Sequence *sequence, SequenceError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error->file = path;
        error->line = 0;
        error->message = QStringLiteral("cannot read the sequence: %1").arg(file.errorString());
        return false;
    }
    return parseSequence(file.readAll(), path, options, sequence, error);
}
