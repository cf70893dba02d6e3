#include "runner/jsonreport.h"

#include "runner/printablebytes.h"
#include "runner/stepdetail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

double seconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject stepObject(const QString &title, const StepRecord &step, const FramingSettings &framing)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("result"), statusName(step.status));
    object.insert(QStringLiteral("outcome"), step.ran ? QJsonValue(outcomeName(step.outcome)) : QJsonValue());
    object.insert(QStringLiteral("duration_s"), seconds(step.durationMs));
    object.insert(QStringLiteral("message_line"), textOrNull(step.messageLine));
    object.insert(QStringLiteral("problems"), QJsonArray::fromStringList(step.problems));
    object.insert(QStringLiteral("response"), textOrNull(QString::fromLatin1(step.responseCode)));
    object.insert(QStringLiteral("data"), step.responseCode.isEmpty() ? QJsonValue()
                                                                      : QJsonValue(printableBytes(step.responseData)));
    object.insert(QStringLiteral("boxes"), QJsonArray::fromStringList(step.boxes));
    if (step.status == StepRecord::Status::Failed) {
        QJsonArray events;
        const qsizetype from = qMax<qsizetype>(0, step.events.size() - DetailBlocks);
        for (qsizetype i = from; i < step.events.size(); ++i)
            events.append(eventLine(step.events.at(i), step.startMs, framing));
        object.insert(QStringLiteral("last_events"), events);
    }
    return object;
}

QJsonObject unitObject(const RunRecord &run, const UnitRecord &unit)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), unit.name);
    object.insert(QStringLiteral("device"), unit.device);
    object.insert(QStringLiteral("result"), unit.passed() ? QStringLiteral("pass") : QStringLiteral("fail"));
    object.insert(QStringLiteral("open_error"), textOrNull(unit.openError));
    object.insert(QStringLiteral("lost"), textOrNull(unit.lost));
    object.insert(QStringLiteral("passed"), unit.count(StepRecord::Status::Passed));
    object.insert(QStringLiteral("failed"), unit.count(StepRecord::Status::Failed));
    object.insert(QStringLiteral("skipped"), unit.count(StepRecord::Status::Skipped));
    object.insert(QStringLiteral("duration_s"), seconds(unit.durationMs));
    QJsonArray steps;
    for (qsizetype i = 0; i < unit.steps.size(); ++i)
        steps.append(stepObject(run.stepTitles.value(i), unit.steps.at(i), unit.framing));
    object.insert(QStringLiteral("steps"), steps);
    return object;
}

} // namespace

QByteArray jsonSummary(const RunRecord &run)
{
    QJsonObject object;
    object.insert(QStringLiteral("sequence"), run.sequenceFile);
    object.insert(QStringLiteral("name"), run.sequenceName);
    object.insert(QStringLiteral("result"), run.interrupted ? QStringLiteral("interrupted")
                                            : run.passed()  ? QStringLiteral("pass")
                                                            : QStringLiteral("fail"));
    object.insert(QStringLiteral("started"), run.started.toString(Qt::ISODate));
    object.insert(QStringLiteral("duration_s"), seconds(run.durationMs));
    QJsonArray units;
    for (const UnitRecord &unit : run.units)
        units.append(unitObject(run, unit));
    object.insert(QStringLiteral("units"), units);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
