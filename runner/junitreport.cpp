/*
 * Writes a run as JUnit XML in fragments, each made by its own QXmlStreamWriter into a byte array
 * and then written to the device. writeJunit puts out the root's start tag, then for each unit the
 * text of suiteHead, its testcases and the closing tags. Elements that span fragments are left
 * open by their writer and closed by literal text, so a change to one end needs the same change at
 * the other. Testcases come from the unit's spill or, without one, from junitTestcase on the
 * listed steps. Counts stand in start tags ahead of the testcases, so they come from the units'
 * counters.
 */
#include "runner/junitreport.h"

#include "runner/reportspill.h"
#include "runner/stepdetail.h"

#include <QBuffer>
#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

// Three decimals at all times, with a point whatever the locale: 1500 ms gives "1.500".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// XML 1.0 takes no control characters but tab, LF and CR.
QString xmlText(QString text)
{
    // Works on the copy taken by value and replaces one character by one, so the length stays:
    // U+001B becomes U+FFFD, a tab is kept.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar(0xFFFD);
    }
    return text;
}

// For attribute values: "A\r\nB" becomes "A / B". The pairs are replaced first, then xmlText deals
// with the other control characters.
QString oneLine(QString text)
{
    return xmlText(text.replace(QLatin1String("\r\n"), QLatin1String(" / ")));
}

// Must match the name that a spill's step form was made with, or a unit's testcases would be
// grouped differently depending on where they come from.
QString className(const RunRecord &run, const UnitRecord &unit)
{
    return run.sequenceName + QLatin1Char('.') + unit.name;
}

// The head of a unit's suite, up to its first testcase.
QByteArray suiteHead(const RunRecord &run, const UnitRecord &unit, int id)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), unit.name);
    // This and the next three attributes count testcases and errors, not steps: one testcase can
    // stand for many steps that were not run.
    xml.writeAttribute(QStringLiteral("tests"), QString::number(unit.testcases));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(unit.failedCases));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(unit.errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(unit.skippedCases));
    xml.writeAttribute(QStringLiteral("time"), seconds(unit.durationMs));
    xml.writeAttribute(QStringLiteral("timestamp"), unit.started.toString(Qt::ISODate));
    xml.writeAttribute(QStringLiteral("hostname"), QSysInfo::machineHostName());
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    xml.writeAttribute(QStringLiteral("package"), run.sequenceName);

    // Starting a child also ends the suite's start tag, so no suite attribute can be written after
    // this.
    xml.writeStartElement(QStringLiteral("properties"));
    // Values such as the device or the reason of a loss can hold any text, hence xmlText; the
    // names are literals and need none.
    const auto property = [&](const QString &name, const QString &value) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), xmlText(value));
    };
    property(QStringLiteral("device"), unit.device);
    property(QStringLiteral("sequence"), run.sequenceFile);
    if (!unit.lost.isEmpty())
        property(QStringLiteral("lost"), unit.lost);
    // Counts of steps, which the suite's attributes cannot give: 99977 steps left by an
    // interruption are one skipped testcase there.
    property(QStringLiteral("steps-passed"), QString::number(unit.passedSteps));
    property(QStringLiteral("steps-failed"), QString::number(unit.failedSteps));
    property(QStringLiteral("steps-skipped"), QString::number(unit.skippedSteps));
    property(QStringLiteral("steps-flaky"), QString::number(unit.flakySteps));
    // Ends <properties> only. The writer does not close <testsuite> when it is destroyed, which is
    // what lets the testcases follow.
    xml.writeEndElement();
    bytes += '\n';
    return bytes; // the suite's element stays open: its testcases follow
}

} // namespace

// Gives one complete element, so it can be kept in a spill and copied later as it is. The status
// picks the content: failures with the last blocks, the failed attempts of a step that passed on a
// retry, or a skip; a step that passed at once has no children.
QByteArray junitTestcase(const StepRecord &step, const QString &className)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"), oneLine(step.title));
    xml.writeAttribute(QStringLiteral("classname"), className);
    xml.writeAttribute(QStringLiteral("time"), seconds(step.durationMs));
    // Without a valid start the attribute is left out rather than written empty.
    if (step.started.isValid())
        xml.writeAttribute(QStringLiteral("timestamp"), step.started.toString(Qt::ISODateWithMs));
    // Trouble with the port or the unit is reported as <error>, apart from a step that missed its
    // expectation, which is a <failure>.
    const bool rig = step.kind == StepRecord::Kind::OpenError || step.kind == StepRecord::Kind::Lost;
    // The type of a failure is the expectation that missed, else the outcome that came.
    const auto typeOf = [](const QString &missed, OutcomeKind outcome) {
        return !missed.isEmpty() ? missed : outcomeName(outcome);
    };
    // A retried step's attempts, as Maven Surefire writes the runs of a rerun
    // test: a step that passed on a retry keeps each failed attempt as a
    // <flakyFailure>; one that failed every attempt has its first as the
    // <failure> and each later one as a <rerunFailure>.
    const auto attemptElement = [&](const QString &name, const StepRecord::Attempt &attempt) {
        xml.writeStartElement(name);
        xml.writeAttribute(QStringLiteral("message"), oneLine(attempt.problem));
        xml.writeAttribute(QStringLiteral("type"), typeOf(attempt.missed, attempt.outcome));
        // The detail goes into a child element here, whereas <failure> carries it as its own text.
        xml.writeTextElement(QStringLiteral("stackTrace"), xmlText(attempt.detail.join(QLatin1Char('\n'))));
        xml.writeEndElement();
    };
    const bool retried = step.attempts.size() > 1;
    if (step.status == StepRecord::Status::Failed) {
        // Only true steps take this branch; retried also ensures that constFirst() has an element.
        // Three failed attempts give one <failure> and two <rerunFailure>.
        if (retried && step.kind == StepRecord::Kind::Step) {
            const StepRecord::Attempt &first = step.attempts.constFirst();
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), oneLine(first.problem));
            xml.writeAttribute(QStringLiteral("type"), typeOf(first.missed, first.outcome));
            xml.writeCharacters(xmlText(first.detail.join(QLatin1Char('\n'))));
            xml.writeEndElement();
            for (qsizetype i = 1; i < step.attempts.size(); ++i)
                attemptElement(QStringLiteral("rerunFailure"), step.attempts.at(i));
        } else {
            xml.writeStartElement(rig ? QStringLiteral("error") : QStringLiteral("failure"));
            // value(0) gives an empty string when no problem is listed, where at(0) would be out
            // of range.
            xml.writeAttribute(QStringLiteral("message"), oneLine(step.problems.value(0)));
            xml.writeAttribute(QStringLiteral("type"), step.kind == StepRecord::Kind::OpenError ? QStringLiteral("open")
                                                       : step.kind == StepRecord::Kind::Lost    ? QStringLiteral("lost")
                                                       : step.kind == StepRecord::Kind::NotRun  ? QStringLiteral("not-run")
                                                                                                : typeOf(step.missed, step.outcome));
            // The blocks stand once, in <system-out>.
            xml.writeCharacters(xmlText(stepDetail(step, step.records.isEmpty() ? DetailBlocks : 0)
                                            .join(QLatin1Char('\n'))));
            xml.writeEndElement();
        }
        // Holds for both branches above: the last DetailBlocks records as lines, with times
        // relative to the step's start. The start index is held at 0 when there are fewer records.
        if (!step.records.isEmpty()) {
            QStringList lines;
            const qsizetype from = qMax<qsizetype>(0, step.records.size() - DetailBlocks);
            for (qsizetype i = from; i < step.records.size(); ++i)
                lines << eventLine(step.records.at(i), step.startMs);
            xml.writeTextElement(QStringLiteral("system-out"), xmlText(lines.join(QLatin1Char('\n'))));
        }
    } else if (step.status == StepRecord::Status::Passed && retried) {
        // Fail, fail, pass gives two <flakyFailure> elements and no <failure>, so the testcase
        // still counts as passed.
        for (const StepRecord::Attempt &attempt : step.attempts) {
            if (!attempt.passed)
                attemptElement(QStringLiteral("flakyFailure"), attempt);
        }
    } else if (step.status == StepRecord::Status::Skipped) {
        // Attributes can still be added after writeEmptyElement, until the next element or text is
        // written.
        xml.writeEmptyElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), oneLine(step.problems.value(0)));
    }
    xml.writeEndElement();
    bytes += '\n';
    return bytes;
}

StepForm junitStepForm(const QString &className)
{
    // className is captured by copy: the returned function can be called after the caller's string
    // is gone.
    return [className](const StepRecord &step) { return junitTestcase(step, className); };
}

bool writeJunit(const RunRecord &run, QIODevice *out, QString *error)
{
    // The root's attributes need the totals over all units before the first suite is written,
    // hence a pass of its own.
    qint64 tests = 0;
    qint64 failures = 0;
    qint64 errors = 0;
    qint64 skipped = 0;
    for (const UnitRecord &unit : run.units) {
        tests += unit.testcases;
        failures += unit.failedCases;
        errors += unit.errors;
        skipped += unit.skippedCases;
    }

    QByteArray head;
    {
        // No end call follows for <testsuites>; the last write of this function supplies its
        // closing tag.
        QXmlStreamWriter xml(&head);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("testsuites"));
        xml.writeAttribute(QStringLiteral("name"), run.sequenceName);
        xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
        xml.writeAttribute(QStringLiteral("time"), seconds(run.durationMs));
        xml.writeCharacters(QStringLiteral("\n")); // closes the start tag
    }
    if (!writeAll(out, head, error))
        return false;
    for (qsizetype i = 0; i < run.units.size(); ++i) {
        const UnitRecord &unit = run.units.at(i);
        // The suite's id is the unit's index, counted from 0.
        if (!writeAll(out, suiteHead(run, unit, int(i)), error))
            return false;
        // The spill's testcases are copied as they are, already carrying their class name; unlike
        // JSON entries, they need no separator.
        if (unit.spill) {
            if (!unit.spill->copyJunit(out, error))
                return false;
        } else {
            for (const StepRecord &step : unit.steps) {
                if (!writeAll(out, junitTestcase(step, className(run, unit)), error))
                    return false;
            }
        }
        // The common JUnit schema has these two elements after a suite's testcases. They stay
        // empty because the blocks stand in the testcases. The last tag closes what suiteHead
        // opened.
        if (!writeAll(out, "<system-out></system-out>\n<system-err></system-err>\n</testsuite>\n", error))
            return false;
    }
    return writeAll(out, "</testsuites>\n", error);
}

QByteArray junitXml(const RunRecord &run)
{
    // Collects the whole report in memory, so use writeJunit with a file when the run is long.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    writeJunit(run, &buffer, &error);
    return buffer.data();
}
