/*
 * Writes a run as one JSON document in pieces: the run's own members, then for each unit its
 * members and its steps, so that the steps are never gathered into one big QJsonArray.
 * QJsonDocument serialises each object, while openList and the literal closing text put the
 * "units" and "steps" lists around them. A unit's steps are copied from its spill where it has
 * one; otherwise jsonStep makes them from the listed records. The first write that fails ends the
 * work, and what went out before stays in the device. jsonSummary takes the same path into memory.
 */
#include "runner/jsonreport.h"

#include "core/printablebytes.h"
#include "runner/reportspill.h"
#include "runner/stepdetail.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Divides as double so that the fraction stays: 1250 ms gives 1.25, where integer division would
// give 1.
double seconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

// A default QJsonValue is null, not undefined. insert() would drop a member given as undefined;
// with null the key stays, so scripts find it in each object.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Step leaves the switch for the last return, which also serves a value outside the enumeration.
// With no default label, the compiler can warn about a kind added later.
QString kindName(StepRecord::Kind kind)
{
    switch (kind) {
    case StepRecord::Kind::Step:
        break;
    case StepRecord::Kind::OpenError:
        return QStringLiteral("port-open");
    case StepRecord::Kind::Lost:
        return QStringLiteral("lost");
    case StepRecord::Kind::NotRun:
        return QStringLiteral("not-run");
    }
    return QStringLiteral("step");
}

// The order ranks the results: a unit with both a rig problem and an interruption reads
// "rig-problem", and pass or fail is asked only when neither holds.
QString unitResult(const UnitRecord &unit)
{
    if (unit.rigProblem())
        return QStringLiteral("rig-problem");
    if (unit.interrupted)
        return QStringLiteral("interrupted");
    return unit.passed() ? QStringLiteral("pass") : QStringLiteral("fail");
}

// The object's text with the member name: [ ... ] put in before its closing
// brace; the list's entries come from elsewhere, written in between.
QByteArray openList(const QJsonObject &object, const char *name)
{
    // {"name":"A"} with the name "steps" becomes {"name":"A","steps":[ and the caller must write
    // the matching "]}". The name goes in unescaped, so pass plain literals only.
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    text.chop(1); // "}"
    // An empty object leaves just "{", and a comma right after it would not be valid JSON.
    if (!object.isEmpty())
        text += ',';
    return text + '"' + name + "\":[\n";
}

} // namespace

QByteArray jsonStep(const StepRecord &step)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), step.title);
    object.insert(QStringLiteral("result"), statusName(step.status));
    object.insert(QStringLiteral("kind"), kindName(step.kind));
    object.insert(QStringLiteral("count"), double(step.count));
    // A step that the port's closing cut short ran, but ended with no outcome of its own.
    const bool interrupted = step.ran && step.status == StepRecord::Status::Skipped;
    // Three cases: cut short gives "interrupted", a step that ran gives its outcome's name, one
    // that did not run gives null. Each arm is a QJsonValue because the conditional needs one
    // common type.
    object.insert(QStringLiteral("outcome"), interrupted ? QJsonValue(QStringLiteral("interrupted"))
                                             : step.ran  ? QJsonValue(outcomeName(step.outcome))
                                                         : QJsonValue());
    object.insert(QStringLiteral("missed"), textOrNull(step.missed));
    object.insert(QStringLiteral("started"), step.started.isValid() ? QJsonValue(step.started.toString(Qt::ISODateWithMs))
                                                                    : QJsonValue());
    object.insert(QStringLiteral("duration_s"), seconds(step.durationMs));
    object.insert(QStringLiteral("message_line"), textOrNull(step.messageLine));
    object.insert(QStringLiteral("problems"), QJsonArray::fromStringList(step.problems));
    object.insert(QStringLiteral("response"), textOrNull(QString::fromLatin1(step.responseCode)));
    // Null depends on the response code, not on the data: a response with a code but no data still
    // goes through printableBytes.
    object.insert(QStringLiteral("data"), step.responseCode.isEmpty() ? QJsonValue()
                                                                      : QJsonValue(printableBytes(step.responseData)));
    object.insert(QStringLiteral("boxes"), QJsonArray::fromStringList(step.boxes));
    if (step.kind == StepRecord::Kind::Step && step.ran) {
        // The list of attempts may be empty for a step that ran, which still counts as one: size 0
        // gives 1, size 3 gives 3.
        object.insert(QStringLiteral("attempts"), qMax(1, int(step.attempts.size())));
        object.insert(QStringLiteral("flaky"), step.flaky());
    }
    // Only a retried step lists its attempts; for a single one the step's own members say it.
    if (step.attempts.size() > 1) {
        QJsonArray attempts;
        for (const StepRecord::Attempt &attempt : step.attempts) {
            QJsonObject one;
            one.insert(QStringLiteral("result"), attempt.passed ? QStringLiteral("pass") : QStringLiteral("fail"));
            one.insert(QStringLiteral("outcome"), outcomeName(attempt.outcome));
            one.insert(QStringLiteral("missed"), textOrNull(attempt.missed));
            one.insert(QStringLiteral("problem"), textOrNull(attempt.problem));
            one.insert(QStringLiteral("started"), attempt.started.toString(Qt::ISODateWithMs));
            one.insert(QStringLiteral("duration_s"), seconds(attempt.durationMs));
            attempts.append(one);
        }
        object.insert(QStringLiteral("attempt_results"), attempts);
    }
    if (step.status == StepRecord::Status::Failed) {
        QJsonArray events;
        // The index of the first of the last DetailBlocks records, held at 0 when there are fewer.
        // The explicit type is needed because 0 is an int and the difference is not.
        const qsizetype from = qMax<qsizetype>(0, step.records.size() - DetailBlocks);
        for (qsizetype i = from; i < step.records.size(); ++i)
            events.append(eventLine(step.records.at(i), step.startMs));
        // A failed step without records still gets the member, as an empty list.
        object.insert(QStringLiteral("last_events"), events);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool writeJson(const RunRecord &run, int exitStatus, QIODevice *out, QString *error)
{
    QJsonObject object;
    object.insert(QStringLiteral("sequence"), run.sequenceFile);
    object.insert(QStringLiteral("name"), run.sequenceName);
    // Ranked as in unitResult. The result comes from the run alone; exitStatus is written as given
    // and does not change it.
    object.insert(QStringLiteral("result"), run.rigProblem()  ? QStringLiteral("rig-problem")
                                            : run.interrupted ? QStringLiteral("interrupted")
                                            : run.passed()    ? QStringLiteral("pass")
                                                              : QStringLiteral("fail"));
    object.insert(QStringLiteral("exit_status"), exitStatus);
    object.insert(QStringLiteral("started"), run.started.toString(Qt::ISODate));
    object.insert(QStringLiteral("duration_s"), seconds(run.durationMs));
    object.insert(QStringLiteral("steps_per_unit"), double(run.stepCount));
    // Summed from the units' counters rather than from their steps, which may be in a spill and
    // not listed.
    qint64 flaky = 0;
    for (const UnitRecord &unit : run.units)
        flaky += unit.flakySteps;
    object.insert(QStringLiteral("flaky"), double(flaky)); // steps that passed on a retry
    // The run's members go out here, before the first unit, so a new one must be inserted above
    // this line.
    if (!writeAll(out, openList(object, "units"), error))
        return false;
    for (qsizetype i = 0; i < run.units.size(); ++i) {
        const UnitRecord &unit = run.units.at(i);
        QJsonObject head;
        head.insert(QStringLiteral("name"), unit.name);
        head.insert(QStringLiteral("device"), unit.device);
        head.insert(QStringLiteral("result"), unitResult(unit));
        head.insert(QStringLiteral("open_error"), textOrNull(unit.openError));
        head.insert(QStringLiteral("lost"), textOrNull(unit.lost));
        head.insert(QStringLiteral("passed"), double(unit.passedSteps));
        head.insert(QStringLiteral("failed"), double(unit.failedSteps));
        head.insert(QStringLiteral("skipped"), double(unit.skippedSteps));
        head.insert(QStringLiteral("flaky"), double(unit.flakySteps));
        head.insert(QStringLiteral("duration_s"), seconds(unit.durationMs));
        // The comma goes before each unit but the first, since JSON allows none after the last.
        if (!writeAll(out, (i > 0 ? QByteArray(",\n") : QByteArray()) + openList(head, "steps"), error))
            return false;
        // Nothing is put around the copied text but the list's brackets, so the spill has to
        // supply the commas between its steps itself.
        if (unit.spill) {
            if (!unit.spill->copyJson(out, error))
                return false;
        } else {
            for (qsizetype s = 0; s < unit.steps.size(); ++s) {
                if (!writeAll(out, (s > 0 ? QByteArray(",\n") : QByteArray()) + jsonStep(unit.steps.at(s)),
                              error))
                    return false;
            }
        }
        // Closes the "steps" list and the unit's object that openList left open, also for a unit
        // with no steps.
        if (!writeAll(out, "\n]}", error))
            return false;
    }
    return writeAll(out, "\n]}\n", error);
}

QByteArray jsonSummary(const RunRecord &run, int exitStatus)
{
    // Holds the whole document in memory, spilled steps included; for long runs, writeJson to a
    // file avoids that.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    writeJson(run, exitStatus, &buffer, &error);
    return buffer.data();
}
