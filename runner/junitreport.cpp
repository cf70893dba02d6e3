#include "runner/junitreport.h"

#include "runner/stepdetail.h"

#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// XML 1.0 takes no control characters but tab, LF and CR.
QString xmlText(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar(0xFFFD);
    }
    return text;
}

QString oneLine(QString text)
{
    return xmlText(text.replace(QLatin1String("\r\n"), QLatin1String(" / ")));
}

void writeUnit(QXmlStreamWriter &xml, const RunRecord &run, const UnitRecord &unit, int id)
{
    const bool openFailed = !unit.openError.isEmpty();
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), unit.name);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(unit.steps.size() + (openFailed ? 1 : 0)));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(unit.count(StepRecord::Status::Failed)));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(openFailed ? 1 : 0));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(unit.count(StepRecord::Status::Skipped)));
    xml.writeAttribute(QStringLiteral("time"), seconds(unit.durationMs));
    xml.writeAttribute(QStringLiteral("timestamp"), unit.started.toString(Qt::ISODate));
    xml.writeAttribute(QStringLiteral("hostname"), QSysInfo::machineHostName());
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    xml.writeAttribute(QStringLiteral("package"), run.sequenceName);

    xml.writeStartElement(QStringLiteral("properties"));
    const auto property = [&](const QString &name, const QString &value) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), xmlText(value));
    };
    property(QStringLiteral("device"), unit.device);
    property(QStringLiteral("sequence"), run.sequenceFile);
    if (!unit.lost.isEmpty())
        property(QStringLiteral("lost"), unit.lost);
    xml.writeEndElement();

    const QString className = run.sequenceName + QLatin1Char('.') + unit.name;
    if (openFailed) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("port open"));
        xml.writeAttribute(QStringLiteral("classname"), className);
        xml.writeAttribute(QStringLiteral("time"), seconds(0));
        xml.writeStartElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), oneLine(unit.openError));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("open"));
        xml.writeCharacters(xmlText(unit.openError));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (qsizetype i = 0; i < unit.steps.size(); ++i) {
        const StepRecord &step = unit.steps.at(i);
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), run.stepTitles.value(i));
        xml.writeAttribute(QStringLiteral("classname"), className);
        xml.writeAttribute(QStringLiteral("time"), seconds(step.durationMs));
        if (step.status == StepRecord::Status::Failed) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), oneLine(step.problems.value(0)));
            xml.writeAttribute(QStringLiteral("type"), outcomeName(step.outcome));
            xml.writeCharacters(xmlText(stepDetail(step, unit.framing).join(QLatin1Char('\n'))));
            xml.writeEndElement();
        } else if (step.status == StepRecord::Status::Skipped) {
            xml.writeEmptyElement(QStringLiteral("skipped"));
            xml.writeAttribute(QStringLiteral("message"), oneLine(step.problems.value(0)));
        }
        xml.writeEndElement();
    }
    xml.writeTextElement(QStringLiteral("system-out"), QString());
    xml.writeTextElement(QStringLiteral("system-err"), QString());
    xml.writeEndElement();
}

} // namespace

QByteArray junitXml(const RunRecord &run)
{
    int tests = 0;
    int failures = 0;
    int errors = 0;
    for (const UnitRecord &unit : run.units) {
        tests += int(unit.steps.size()) + (unit.openError.isEmpty() ? 0 : 1);
        failures += unit.count(StepRecord::Status::Failed);
        errors += unit.openError.isEmpty() ? 0 : 1;
    }

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), run.sequenceName);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("time"), seconds(run.durationMs));
    for (qsizetype i = 0; i < run.units.size(); ++i)
        writeUnit(xml, run, run.units.at(i), int(i));
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
