/*
 * Turns YAML text into a Sequence, or into one error that names its place. loadSequence fetches
 * the bytes and hands them to parseSequence, which loads the YAML tree and lets parseRoot fill a
 * local Sequence with the help of the value, unit and step readers. Those readers report a mistake
 * by throwing, and parseSequence turns what they and yaml-cpp throw into a SequenceError. The
 * caller's Sequence is assigned only after everything has succeeded, step selection included.
 */
#include "runner/sequenceparser.h"

#include "runner/sequencefile.h"
#include "runner/sequencesteps.h"
#include "runner/sequenceunits.h"
#include "runner/sequencevalues.h"
#include "runner/stepselection.h"

#include <yaml-cpp/depthguard.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QStringList topKeys = {QStringLiteral("name"),    QStringLiteral("line"),  QStringLiteral("bcc"),
                             QStringLiteral("on-fail"), QStringLiteral("units"), QStringLiteral("steps"),
                             QStringLiteral("refused"), QStringLiteral("timeout")};

// Reads the file-wide settings before the steps, because the step parser takes bcc, refused,
// timeout and on-fail as the defaults of each step. Keys that are absent leave the defaults of
// Sequence in place.
void parseRoot(const YAML::Node &root, const QString &file, const SequenceOptions &options, Sequence *sequence)
{
    // A default Mark is the start of the file, not the null mark, so this error is shown at 1:1.
    if (!root.IsDefined() || root.IsNull())
        fail(YAML::Mark(), QStringLiteral("the file holds no sequence"));
    checkKeys(root, topKeys, QStringLiteral("the sequence"));

    sequence->file = file;
    sequence->name = QFileInfo(file).completeBaseName();
    if (const YAML::Node name = root["name"])
        sequence->name = scalar(name, QStringLiteral("name"));
    if (const YAML::Node line = root["line"])
        sequence->line = lineSettings(line);
    if (const YAML::Node bcc = root["bcc"])
        sequence->bccMode = bccMode(bcc);
    // Without an on-fail key, a failed step stops the unit's run.
    bool stop = true;
    if (const YAML::Node onFail = root["on-fail"])
        stop = stopOnFail(onFail);
    if (const YAML::Node refused = root["refused"])
        sequence->refused = refusal(refused);
    if (const YAML::Node timeout = root["timeout"])
        sequence->timeoutMs = duration(timeout, QStringLiteral("timeout"), 3600 * 1000);

    // Must come before the steps: the devices of the units decide below whether this is a replay.
    parseUnits(root, options, *sequence);

    const YAML::Node steps = root["steps"];
    if (!steps)
        fail(root.Mark(), QStringLiteral("the sequence has no steps"));
    // Replayed units: the steps' faults are in the recording.
    SequenceOptions stepOptions = options;
    // One unit on a "replay:" device is enough to switch the faults off for the steps of the whole
    // sequence, as --replay does.
    for (const SequenceUnit &unit : std::as_const(sequence->units))
        stepOptions.replay = stepOptions.replay || unit.device.startsWith(QLatin1String("replay:"));
    sequence->steps =
        StepListParser(stepOptions, sequence->bccMode, sequence->refused, sequence->timeoutMs).parse(steps, stop);
}

// A message fit for one line of a terminal: yaml-cpp quotes what it read,
// and a binary file's bytes may be anything.
QString printable(QString message)
{
    for (QChar &c : message) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(0xFFFD);
    }
    return message;
}

// yaml-cpp counts lines and columns from 0, people from 1: a mark at 4, 2 becomes 5:3. A null mark
// leaves line at 0, which text() takes as "no place in the file".
SequenceError errorAt(const QString &file, const YAML::Mark &mark, const QString &message)
{
    SequenceError error;
    error.file = file;
    if (!mark.is_null()) {
        error.line = mark.line + 1;
        error.column = mark.column + 1;
    }
    error.message = printable(message);
    return error;
}

// yaml-cpp names what it did not find; most often a line is indented
// differently from the entries beside it.
QString indentationHint(const std::string &message)
{
    // Matched as parts of yaml-cpp's own message texts; if the library words them differently,
    // only the hint is lost, not the error.
    static const char *const structural[] = {"end of map not found", "end of sequence not found", "illegal map value",
                                             "block sequence entries are not allowed", "illegal block entry"};
    for (const char *text : structural) {
        if (message.find(text) != std::string::npos)
            return QStringLiteral(" (most often the indentation: the entries of one list or map start in the same "
                                  "column, a step's keys under its \"- \", and a value after \": \" needs the space)");
    }
    return QString();
}

} // namespace

QString SequenceError::text() const
{
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(file, message);
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

bool parseSequence(const QByteArray &yaml, const QString &file, const SequenceOptions &options,
                   Sequence *sequence, SequenceError *error)
{
    if (yaml.contains('\0')) {
        *error = errorAt(file, YAML::Mark::null_mark(),
                         QStringLiteral("the file holds a NUL byte: it is no text, so no sequence"));
        return false;
    }
    Sequence parsed;
    // The order of the handlers matters: DeepRecursion derives from YAML::Exception, so after the
    // general handler it would never be reached and its depth would not be reported.
    try {
        const YAML::Node root = YAML::Load(yaml.toStdString());
        parseRoot(root, file, options, &parsed);
    } catch (const ParseFailure &failure) {
        *error = errorAt(file, failure.mark, failure.message);
        return false;
    } catch (const YAML::DeepRecursion &exception) {
        *error = errorAt(file, exception.mark,
                         QStringLiteral("the file nests its lists and maps more than %1 deep").arg(exception.depth()));
        return false;
    } catch (const YAML::Exception &exception) {
        *error = errorAt(file, exception.mark, QString::fromStdString(exception.msg) + indentationHint(exception.msg));
        return false;
    }
    // Selection runs on the finished tree, so a mistake in a step that is not selected still
    // refuses the file.
    if (!options.stepPatterns.isEmpty() && !selectSteps(&parsed.steps, options.stepPatterns)) {
        *error = errorAt(file, YAML::Mark::null_mark(),
                         QStringLiteral("--step %1: no step of the sequence matches (a step matches by a part of "
                                        "its place and name, as \"2.1 Write\")")
                             .arg(options.stepPatterns.join(QStringLiteral(" --step "))));
        return false;
    }
    *sequence = parsed;
    return true;
}

bool loadSequence(const QString &path, const SequenceOptions &options, Sequence *sequence, SequenceError *error)
{
    QByteArray yaml;
    QString reason;
    if (!SequenceFile::read(path, &yaml, &reason)) {
        error->file = path;
        error->line = 0;
        error->message = QStringLiteral("cannot read the sequence: %1").arg(reason);
        return false;
    }
    return parseSequence(yaml, path, options, sequence, error);
}
