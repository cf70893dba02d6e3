/*
 * Builds the tree of steps and groups from the YAML list and checks each entry against the
 * catalogue as it goes. parseList numbers the entries and sends each to parseGroup or parseStep;
 * parseGroup calls parseList again for its own steps. The parser object carries state through this
 * walk: the lists now open, the number of entries so far, and whether a Write has been seen. The
 * walk therefore has to follow the order of the file. The first mistake ends it through fail,
 * which does not return.
 */
#include "runner/sequencesteps.h"

#include "runner/sequencevalues.h"

namespace {

// Bounds for single values in the file; the pause bound, one hour in milliseconds, serves for a
// step's timeout as well.
constexpr int MaxRepeat = 100000;
constexpr int MaxPauseMs = 3600 * 1000;
constexpr int MaxTracks = 3;
constexpr int MaxRetry = 10;

const QStringList stepKeys = {QStringLiteral("name"),    QStringLiteral("command"), QStringLiteral("parameter"),
                              QStringLiteral("data"),    QStringLiteral("expect"),  QStringLiteral("repeat"),
                              QStringLiteral("pause"),   QStringLiteral("on-fail"), QStringLiteral("simulate"),
                              QStringLiteral("refused"), QStringLiteral("retry"),   QStringLiteral("timeout")};
// A group takes no timeout, refused or retry: those belong to its steps or to the file.
const QStringList groupKeys = {QStringLiteral("name"), QStringLiteral("repeat"), QStringLiteral("steps"),
                               QStringLiteral("on-fail")};
const QStringList expectKeys = {QStringLiteral("outcome"), QStringLiteral("response"), QStringLiteral("data"),
                                QStringLiteral("fields"), QStringLiteral("verify")};

} // namespace

// The top list has an empty prefix, so its steps are "1", "2" and so on. The open lists, the entry
// count and the Write flag are not reset here, so each sequence needs a parser of its own.
QList<SequenceNode> StepListParser::parse(const YAML::Node &steps, bool stopOnFail)
{
    return parseList(steps, QString(), stopOnFail);
}

// Reads one level of the tree. The prefix already ends in a dot: with "4." the second entry
// becomes "4.2". The value of stop is what the entries inherit unless they set on-fail themselves.
QList<SequenceNode> StepListParser::parseList(const YAML::Node &list, const QString &prefix, bool stop)
{
    if (!list.IsSequence())
        fail(list.Mark(), QStringLiteral("steps must be a list"));
    if (list.size() == 0)
        fail(list.Mark(), QStringLiteral("the list of steps is empty"));
    // Compares node identity, not content, so two lists that merely look alike may nest. This
    // comes before the depth check, so that a list holding itself is named as such and not as deep
    // nesting.
    for (const YAML::Node &open : std::as_const(m_open)) {
        if (open.is(list))
            fail(list.Mark(), QStringLiteral("these steps hold themselves (an alias used inside its own anchor)"));
    }
    // The top list is entered with nothing open, so groups may nest exactly MaxGroupDepth deep and
    // the next level is refused.
    if (m_open.size() > MaxGroupDepth)
        fail(list.Mark(), QStringLiteral("groups of steps nest more than %1 deep").arg(MaxGroupDepth));

    // Stays open while the entries are read, so that nested lists can find it; taken off again
    // below, so that a later sibling may use the same alias.
    m_open.append(list);
    QList<SequenceNode> nodes;
    int number = 0;
    for (const YAML::Node &node : list) {
        // Counts across the whole tree, not per list, which bounds aliases that multiply from
        // level to level. A repeat does not add to it, since the tree keeps repeated entries once.
        if (++m_entries > MaxStepEntries)
            fail(node.Mark(), QStringLiteral("the sequence holds more than %1 steps and groups (an alias counts as "
                                             "often as it is used)")
                                  .arg(MaxStepEntries));
        const QString numberText = prefix + QString::number(++number);
        // The map test has to come first: yaml-cpp throws when a scalar is subscripted.
        if (node.IsMap() && node["steps"])
            nodes.append(parseGroup(node, numberText, stop));
        else
            nodes.append(parseStep(node, numberText, stop));
    }
    m_open.removeLast();
    return nodes;
}

// Reads a group, whose step member serves only for its number and name. An on-fail here changes
// the local copy of stop, so it reaches the steps and groups inside but not the entries after the
// group.
SequenceNode StepListParser::parseGroup(const YAML::Node &node, const QString &number, bool stop)
{
    // Checked ahead of the keys, because "command" is no group key and this message explains the
    // mistake better.
    if (node["command"])
        fail(node["command"].Mark(), QStringLiteral("a step has either a command or steps of its own, not both"));
    checkKeys(node, groupKeys, QStringLiteral("a group of steps"));
    SequenceNode group;
    group.group = true;
    group.step.number = number;
    if (const YAML::Node name = node["name"])
        group.step.name = scalar(name, QStringLiteral("name"));
    if (const YAML::Node repeat = node["repeat"])
        group.repeat = integer(repeat, QStringLiteral("repeat"), 1, MaxRepeat);
    if (const YAML::Node onFail = node["on-fail"])
        stop = stopOnFail(onFail);
    group.children = parseList(node["steps"], number + QLatin1Char('.'), stop);
    return group;
}

// Fills the step with what it inherits first, then lets the step's own keys replace it. The
// command is resolved before parameter, data and expect, since its catalogue entry decides which
// of them are allowed.
SequenceNode StepListParser::parseStep(const YAML::Node &node, const QString &number, bool stop)
{
    checkKeys(node, stepKeys, QStringLiteral("a step"));
    SequenceNode result;
    SequenceStep &step = result.step;
    step.number = number;
    step.line = node.Mark().line + 1;
    step.stopOnFail = stop;
    step.refused = m_refused;
    step.timeoutMs = m_timeoutMs;

    const YAML::Node command = node["command"];
    if (!command)
        fail(node.Mark(), QStringLiteral("the step names no command"));
    const CatalogueEntry &entry = *catalogueEntry(command);
    const QString commandName = QString::fromLatin1(CommandName(entry.text));
    // The step keeps a pointer, not a copy, so the catalogue entry has to outlive the sequence.
    step.entry = &entry;
    step.writesTracks = entry.source == ParameterSource::WriteDataBox;
    // The command's name stands in until the step gives its own; the messages below go on using
    // the command's name.
    step.name = commandName;
    if (const YAML::Node name = node["name"])
        step.name = scalar(name, QStringLiteral("name"));

    // A parameter given to a Write gets a message of its own that points to data, the key that was
    // probably meant.
    if (const YAML::Node parameter = node["parameter"]) {
        if (entry.source != ParameterSource::ParameterBox)
            fail(parameter.Mark(), entry.source == ParameterSource::WriteDataBox
                                       ? QStringLiteral("%1 takes write data (data: a list of tracks), not a parameter")
                                             .arg(commandName)
                                       : QStringLiteral("%1 takes no parameter").arg(commandName));
        step.parameter = eightBit(parameter, QStringLiteral("the parameter"));
    }
    // A command that takes the parameter box sends nothing useful without
    // one; an empty parameter, on purpose, is written as such.
    if (entry.source == ParameterSource::ParameterBox && !node["parameter"])
        fail(node.Mark(), QStringLiteral("%1 takes a parameter (%2), and the step gives none; write parameter: \"\" "
                                         "to send it without one")
                              .arg(commandName, QString::fromLatin1(entry.text)));
    // Data is optional even for a command that takes it: without the key, tracks stays empty and
    // no error is raised.
    if (const YAML::Node data = node["data"]) {
        if (entry.source != ParameterSource::WriteDataBox)
            fail(data.Mark(), entry.source == ParameterSource::ParameterBox
                                  ? QStringLiteral("%1 takes a parameter, not write data").arg(commandName)
                                  : QStringLiteral("%1 takes no write data").arg(commandName));
        step.tracks = tracks(data);
    }

    if (const YAML::Node expect = node["expect"])
        parseExpectation(expect, entry, step);
    // A Write is confirmed by the unit's write verify response.
    if (step.writesTracks)
        step.expect.confirmation = "DW";
    // Replaces the file's refusal as a whole; the response and the pattern are not merged one by
    // one.
    if (const YAML::Node refused = node["refused"])
        step.refused = refusal(refused);
    if (const YAML::Node repeat = node["repeat"])
        result.repeat = integer(repeat, QStringLiteral("repeat"), 1, MaxRepeat);
    if (const YAML::Node timeout = node["timeout"])
        step.timeoutMs = duration(timeout, QStringLiteral("timeout"), MaxPauseMs);
    // Counts the further attempts: 2 allows three in all, and 0 is the same as leaving the key
    // out.
    if (const YAML::Node retry = node["retry"])
        step.retry = integer(retry, QStringLiteral("retry"), 0, MaxRetry);
    if (const YAML::Node pause = node["pause"])
        step.pauseMs = duration(pause, QStringLiteral("pause"), MaxPauseMs);
    if (const YAML::Node onFail = node["on-fail"])
        step.stopOnFail = stopOnFail(onFail);
    // A replayed unit has the faults in its recording: the steps that made it keep them.
    if (const YAML::Node simulate = node["simulate"]; simulate && !m_options.replay)
        step.faults = faults(simulate, m_options.simulate, m_bccMode);
    // Set only once the step is complete and never cleared, so a Write inside an earlier group
    // counts for later steps too. In a repeated group that reads first and writes second, the
    // verify is refused, because the first round would have nothing to compare with.
    m_written = m_written || step.writesTracks;
    return result;
}

// Reads one to three tracks in order; the place in the list is the track's number, counted from 1
// in the messages.
QList<QByteArray> StepListParser::tracks(const YAML::Node &data)
{
    if (!data.IsSequence())
        fail(data.Mark(), QStringLiteral("data must be a list of tracks, as [\"%B1234^TEST?\", \";1234=5678?\", \"\"]"));
    if (data.size() == 0 || data.size() > MaxTracks)
        fail(data.Mark(), QStringLiteral("data holds one to three tracks, not %1").arg(data.size()));
    QList<QByteArray> result;
    int number = 0;
    for (const YAML::Node &track : data) {
        const QString what = QStringLiteral("track %1").arg(++number);
        // The forbidden characters are looked for in the converted bytes, not in the YAML text, so
        // an escape such as "\n" in a quoted track is caught as well.
        const QByteArray value = eightBit(track, what);
        if (value.contains('\r') || value.contains('\n') || value.contains(ControlCharacter::US))
            fail(track.Mark(), QStringLiteral("%1 holds a line break or the field separator; each track is one "
                                              "entry of the list").arg(what));
        result.append(value);
    }
    return result;
}

// Accepts a single word as the outcome alone, or a map with further checks. The outcome is read
// first, wherever it stands in the map, because the other keys are allowed or refused by it.
void StepListParser::parseExpectation(const YAML::Node &node, const CatalogueEntry &entry, SequenceStep &step)
{
    StepExpectation &expect = step.expect;
    if (node.IsScalar()) {
        expect.outcome = outcome(node);
        return;
    }
    checkKeys(node, expectKeys, QStringLiteral("expect"));
    if (const YAML::Node value = node["outcome"])
        expect.outcome = outcome(value);
    // A map without an outcome keeps the default, Ok, so a step may give just a response or a
    // pattern.
    const bool ok = expect.outcome == OutcomeKind::Ok;
    const auto onlyWithOk = [&](const YAML::Node &value, const char *key) {
        if (!ok)
            fail(value.Mark(), QStringLiteral("%1 is checked only when the step is expected to be ok")
                                   .arg(QLatin1String(key)));
    };
    if (const YAML::Node value = node["response"]) {
        onlyWithOk(value, "response");
        // The length is checked before the case, so "D" is refused for its size, while "dr" gets
        // the message that suggests "DR".
        expect.response = eightBit(value, QStringLiteral("response"));
        if (expect.response.size() != 2)
            fail(value.Mark(), QStringLiteral("a response code has two characters (DR, DW, DH, DA, DE), not %1")
                                   .arg(quoted(QString::fromLatin1(expect.response))));
        // Codes are compared exactly, and the unit sends them in capitals.
        if (expect.response != expect.response.toUpper())
            fail(value.Mark(), QStringLiteral("the unit sends its response codes in capitals: %1, not %2")
                                   .arg(QString::fromLatin1(expect.response.toUpper()),
                                        QString::fromLatin1(expect.response)));
    }
    if (const YAML::Node value = node["data"]) {
        onlyWithOk(value, "data");
        expect.dataPattern = pattern(value, QStringLiteral("data"));
    }
    if (const YAML::Node value = node["fields"]) {
        onlyWithOk(value, "fields");
        if (!value.IsMap())
            fail(value.Mark(), QStringLiteral("fields must map field numbers to expressions, as {1: \"^%B\"}"));
        // Field numbers run from 1 to 1000. A repeated number is refused because insert would
        // silently replace the earlier pattern, and that check would be lost.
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
        // The comparison is made with what a step reads back, so the command has to be a Read, and
        // a Write has to stand earlier in the file.
        if (!isReadCommand(entry))
            fail(value.Mark(), QStringLiteral("verify: written checks what a Read returns, not %1")
                                   .arg(QString::fromLatin1(CommandName(entry.text))));
        // In the order of the file is the order of the first round.
        if (!m_written)
            fail(value.Mark(), QStringLiteral("verify: written needs a Write before this step"));
        expect.verifyWritten = true;
    }
}
