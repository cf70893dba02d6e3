// The built program: "cardtool run" with its exit codes, what it prints, and
// its reports when it is interrupted. Sequences with an error send nothing:
// the test holds the far end of the unit's line and watches it.

#include "tests/support/junitconventions.h"
#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"
#include "tests/support/ptypair.h"
#include "tests/support/scratchnodes.h"
#include "tests/support/tablestop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Only guards against a hang; the runs here take seconds.
constexpr int ProcessTimeoutMs = 120000;

ProgramResult runCardtool(const QStringList &arguments)
{
    return ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), QStringList{u"run"_s} + arguments, ProcessTimeoutMs);
}

QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &contents)
{
    return writeInput(folder.path(), name, contents);
}

const QString burnIn = QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/burn-in.yaml");

} // namespace

class TestCardtoolRun : public QObject {
    Q_OBJECT

private slots:
    void init() { TABLE_STOP_INIT(m_tableStop); }
    void cleanup() { m_tableStop.noteResult(); }
    void sequenceErrorSendsNothing_data();
    void sequenceErrorSendsNothing();
    void usageErrors_data();
    void usageErrors();
    void unwritableReportSendsNothing_data();
    void unwritableReportSendsNothing();
    void interruptWritesCompleteReports_data();
    void interruptWritesCompleteReports();
    void stepsAndTheirReports();
    void unopenedUnitCountsInTheReport();
    void everyControlCharacterInTheJson_data();
    void everyControlCharacterInTheJson();
    void hugeLoopInterrupted();
    void reportDevices_data();
    void reportDevices();
    void rigProblemHasItsOwnStatus();
    void checkPlansAndSendsNothing();
    void oneStepOneLine();
    void quietPrintsFailuresAndSummaries();
    void manyUnitsUnderTheUsualLimit();
    void unitsBeyondTheLimitRefusedWithTheNumber();

private:
    TableStop m_tableStop;
};

void TestCardtoolRun::sequenceErrorSendsNothing_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("units"); // each unit's name, put on the test's line with --port
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");     // the start of standard error, after the file's path

    const QByteArray oneUnit("units:\n  - name: a\n");
    QTest::newRow("a good sequence does send (no unit answers)")
        << oneUnit + "steps:\n  - command: Reset\n" << QStringList{u"a"_s} << 1 << QString();
    QTest::newRow("a YAML syntax error")
        << oneUnit + "steps:\n  - command: Reset\n    expect: {outcome: ok\n" << QStringList{u"a"_s} << 2 << u":6:1: "_s;
    QTest::newRow("an unknown key")
        << oneUnit + "steps:\n  - command: Reset\n    expected: ok\n" << QStringList{u"a"_s} << 2
        << u":5:5: unknown key \"expected\" in a step; did you mean \"expect\"?"_s;
    QTest::newRow("an unknown command, after a good one")
        << oneUnit + "steps:\n  - command: Reset\n  - command: Eject Fornt\n" << QStringList{u"a"_s} << 2
        << u":5:14: unknown command \"Eject Fornt\"; did you mean \"Eject Front\"?"_s;
    QTest::newRow("write data for a command that takes none")
        << oneUnit + "steps:\n  - command: Read\n    data: [\"%B1?\"]\n" << QStringList{u"a"_s} << 2
        << u":5:11: Read takes no write data"_s;
    QTest::newRow("a fault without --simulate")
        << oneUnit + "steps:\n  - command: Read\n    simulate: {fault: nak, at: enq}\n" << QStringList{u"a"_s} << 2
        << u":5:15: simulate arms a fault of a simulated unit: it needs --simulate N"_s;
    QTest::newRow("two units on one device")
        << QByteArray("units:\n  - name: a\n  - name: b\nsteps:\n  - command: Reset\n") << QStringList{u"a"_s, u"b"_s}
        << 2 << u": --port b="_s; // the device came from the command line, not from a line of the file
}

void TestCardtoolRun::sequenceErrorSendsNothing()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, units);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    PtyPair line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    QTemporaryDir folder;
    const QString path = writeFile(folder, u"sequence.yaml"_s, yaml);
    QStringList arguments{path};
    for (const QString &unit : units)
        arguments << u"--port"_s << unit + u'=' + line.slavePath();

    const ProgramResult run = runCardtool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QByteArray sent = line.readMaster(1, 300);
    if (exitCode == 2) {
        QVERIFY2(run.err.startsWith(path + error), qPrintable(run.err));
        QVERIFY2(sent.isEmpty(), sent.toHex(' ').constData());
    } else {
        QCOMPARE(sent, QByteArray("\x05"));
        QVERIFY2(run.out.contains(u"expected ok, got no-response"_s), qPrintable(run.out));
    }
}

void TestCardtoolRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no sequence") << QStringList{} << u"cardtool run: no sequence file given"_s;
    QTest::newRow("an unknown option") << QStringList{u"--junt"_s, u"x.xml"_s, burnIn}
                                       << u"cardtool run: Unknown option 'junt'."_s;
    QTest::newRow("--simulate without a number") << QStringList{u"--simulate"_s, u"two"_s, burnIn}
                                                 << u"cardtool run: --simulate two: give the number of units"_s;
    QTest::newRow("--port without a device") << QStringList{u"--port"_s, u"rack-1"_s, burnIn}
                                             << u"cardtool run: --port rack-1: give it as NAME=DEVICE"_s;
    QTest::newRow("--port for a unit the file does not name")
        << QStringList{u"--port"_s, u"rack-9=/dev/null"_s, burnIn}
        << burnIn + u": --port rack-9=/dev/null: the sequence has no unit named rack-9; did you mean \"rack-1\"?"_s;
    QTest::newRow("a report in a folder that does not exist")
        << QStringList{u"--simulate"_s, u"1"_s, u"--junit"_s, u"/nonexistent/report.xml"_s, burnIn}
        << u"cardtool run: cannot write /nonexistent/report.xml: the folder /nonexistent does not exist"_s;
    QTest::newRow("--unit for a unit the file does not name")
        << QStringList{u"--unit"_s, u"rack-3"_s, burnIn}
        << burnIn + u": --unit rack-3: the sequence has no unit named rack-3; did you mean \"rack-1\"?"_s;
    QTest::newRow("--check with a device that is not there")
        << QStringList{u"--check"_s, u"--unit"_s, u"rack-1"_s, u"--port"_s, u"rack-1=/nonexistent/ttyCARD0"_s, burnIn}
        << u"cardtool run: the device /nonexistent/ttyCARD0 of the unit rack-1 is not there"_s;
    QTest::newRow("a sequence file that is not there") << QStringList{u"/nonexistent/sequence.yaml"_s}
                                                       << u"/nonexistent/sequence.yaml: cannot read the sequence"_s;
}

void TestCardtoolRun::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const ProgramResult run = runCardtool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
}

void TestCardtoolRun::unwritableReportSendsNothing_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--junit") << u"--junit"_s;
    QTest::newRow("--json") << u"--json"_s;
}

void TestCardtoolRun::unwritableReportSendsNothing()
{
    // Refused before the port opens: the unit's line hears nothing.
    QFETCH(QString, option);
    PtyPair line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    QTemporaryDir folder;
    const QString path = writeFile(folder, u"sequence.yaml"_s, "units:\n  - name: a\nsteps:\n  - command: Reset\n");
    const ProgramResult run = runCardtool(
        {path, u"--port"_s, u"a="_s + line.slavePath(), option, u"/nonexistent/report"_s});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(u"cardtool run: cannot write /nonexistent/report: the folder /nonexistent does not exist"_s),
             qPrintable(run.err));
    const QByteArray sent = line.readMaster(1, 300);
    QVERIFY2(sent.isEmpty(), sent.toHex(' ').constData());
}

void TestCardtoolRun::interruptWritesCompleteReports_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCardtoolRun::interruptWritesCompleteReports()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);

    QTemporaryDir folder;
    const QString junit = folder.filePath(u"burn-in.xml"_s);
    const QString json = folder.filePath(u"burn-in.json"_s);
    const QString traces = folder.filePath(u"traces"_s);
    ProgramRun process(QStringLiteral(CARDTOOL_PROGRAM), {u"run"_s, u"--simulate"_s, u"2"_s, burnIn, u"--junit"_s,
                                                          junit, u"--json"_s, json, u"--trace"_s, traces});
    QVERIFY(process.start(ProcessTimeoutMs));
    // Ctrl+C once the units are under way: the first step of each has passed.
    auto firstStepsPassed = [](const QByteArray &out) {
        int passed = 0;
        for (const QByteArray &line : out.split('\n'))
            passed += line.contains("  (1/17)  ") && line.contains(" pass ") ? 1 : 0;
        return passed >= 2;
    };
    process.waitForOutput(firstStepsPassed, ProcessTimeoutMs);
    QVERIFY(process.isRunning());
    QVERIFY(process.signal(signal));
    const ProgramResult run = process.finish(ProcessTimeoutMs);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(u"interrupted; closing the ports"_s), qPrintable(run.err));
    QVERIFY2(run.out.contains(u"(interrupted)"_s), qPrintable(run.out)); // all it printed

    // Every step of every unit is in the JUnit report: those that ran each
    // as a testcase, the rest as one skipped testcase that counts them.
    QFile junitFile(junit);
    QVERIFY(junitFile.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&junitFile);
    int testcases = 0;
    int skipped = 0;
    int interrupted = 0;
    QStringList suites;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"testsuite"_s)
            suites << reader.attributes().value(u"name"_s).toString();
        else if (reader.name() == u"testcase"_s)
            ++testcases;
        else if (reader.name() == u"skipped"_s) {
            ++skipped;
            static const QRegularExpression rest(u"^\\d+ not run, interrupted$"_s);
            const QString message = reader.attributes().value(u"message"_s).toString();
            interrupted += message == u"interrupted"_s || rest.match(message).hasMatch() ? 1 : 0;
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(suites, (QStringList{u"sim-1"_s, u"sim-2"_s}));
    QVERIFY(testcases >= 2 * 2 && testcases < 2 * 17);
    QVERIFY(skipped >= 2);
    QCOMPARE(interrupted, skipped);

    QFile jsonFile(json);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(jsonFile.readAll()).object();
    QCOMPARE(summary.value(u"result"_s).toString(), u"interrupted"_s);
    const QJsonArray units = summary.value(u"units"_s).toArray();
    QCOMPARE(units.size(), 2);
    for (const QJsonValue &unit : units) {
        const QJsonObject object = unit.toObject();
        const QJsonArray steps = object.value(u"steps"_s).toArray();
        QCOMPARE(object.value(u"result"_s).toString(), u"interrupted"_s);
        QCOMPARE(object.value(u"passed"_s).toInt() + object.value(u"failed"_s).toInt()
                     + object.value(u"skipped"_s).toInt(),
                 17);
        QCOMPARE(steps.first().toObject().value(u"result"_s).toString(), u"pass"_s);
        QCOMPARE(steps.last().toObject().value(u"result"_s).toString(), u"skipped"_s);
        QCOMPARE(steps.last().toObject().value(u"kind"_s).toString(), u"not-run"_s);
        // A step that the interruption cut short ran, and ended as interrupted.
        for (const QJsonValue &step : steps) {
            const QJsonObject record = step.toObject();
            if (record.value(u"kind"_s).toString() == u"step"_s && record.value(u"result"_s).toString() == u"skipped"_s)
                QCOMPARE(record.value(u"outcome"_s).toString(), u"interrupted"_s);
        }
    }

    // Each unit's trace holds its header, then its blocks, one JSON object a line.
    for (const QString &name : {u"sim-1"_s, u"sim-2"_s}) {
        QFile trace(traces + u'/' + name + u".jsonl"_s);
        QVERIFY2(trace.open(QIODevice::ReadOnly), qPrintable(trace.fileName()));
        const QList<QByteArray> lines = trace.readAll().trimmed().split('\n');
        QVERIFY(lines.size() >= 7);
        const QJsonObject header = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(header.value(u"format"_s).toString(), u"cardtool-trace"_s);
        QCOMPARE(header.value(u"version"_s).toInt(), 1);
        QCOMPARE(header.value(u"line"_s).toString(), u"9600,e,7,1"_s);
        QCOMPARE(header.value(u"bcc"_s).toInt(), 1);
        // The first step's start marker, then its first block.
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"step"_s).toString(), u"start"_s);
        const QJsonObject first = QJsonDocument::fromJson(lines.at(2)).object();
        QCOMPARE(first.value(u"direction"_s).toString(), u"sent"_s);
        QCOMPARE(first.value(u"bytes"_s).toString(), u"05"_s);
        // The step under way when the run was interrupted has its end too.
        QList<QByteArray> markers;
        for (const QByteArray &line : lines)
            if (line.contains("\"step\":"))
                markers << QJsonDocument::fromJson(line).object().value(u"step"_s).toString().toLatin1();
        QVERIFY(markers.size() >= 2);
        QCOMPARE(markers.count("start"), markers.count("end"));
        QCOMPARE(markers.last(), "end"_ba);
    }
}

namespace {

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("%s: %s at %d", qPrintable(path), qPrintable(error.errorString()), error.offset);
    return document.object();
}

// The JUnit report's suites and test cases, by their attributes.
struct JUnitReport {
    QXmlStreamAttributes suites;
    QList<QXmlStreamAttributes> suite;
    QList<QXmlStreamAttributes> testcases;
    QString error;
};

JUnitReport readJUnit(const QString &path)
{
    JUnitReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = u"cannot read "_s + path;
        return report;
    }
    const QByteArray xml = file.readAll();
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"testsuites"_s)
            report.suites = reader.attributes();
        else if (reader.name() == u"testsuite"_s)
            report.suite << reader.attributes();
        else if (reader.name() == u"testcase"_s)
            report.testcases << reader.attributes();
    }
    if (reader.hasError())
        report.error = reader.errorString();
    // Every report the program writes keeps what its consumers rely on.
    else if (const JUnitShape shape = checkJUnitConventions(xml); !shape.problems.isEmpty())
        report.error = u"the report breaks the JUnit conventions: "_s + shape.problems.join(u"; "_s);
    return report;
}

// The times of a trace's blocks and verdicts, in the order they came, as "direction bytes".
QList<QPair<qint64, QString>> traceRecords(const QString &path)
{
    QList<QPair<qint64, QString>> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : file.readAll().trimmed().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (!record.contains(u"time"_s) || record.contains(u"step"_s))
            continue; // the header, a step's marker
        records << qMakePair(qint64(record.value(u"time"_s).toDouble()),
                             record.value(u"direction"_s).toString() + u' ' + record.value(u"bytes"_s).toString());
    }
    return records;
}

} // namespace

void TestCardtoolRun::stepsAndTheirReports()
{
    // One simulated unit: a pause before step 2; a Write the unit refuses (its
    // third track is too long), so that the Read after it shows the card's old
    // second track; a command that gets no answer; a step skipped after it.
    QTemporaryDir folder;
    const QByteArray tooLong(108, '9');
    const QString path = writeFile(folder, u"steps.yaml"_s, R"(name: step-check
on-fail: continue
steps:
  - command: Reset
  - command: Status Check
    pause: 500ms
  - command: Write
    data: ["", ";7?", ")" + tooLong + R"("]
  - command: Read
    expect: {response: DR, verify: written}
  - command: Read
    simulate: {fault: no-answer, at: enq}
    on-fail: stop
  - command: Reset
)");
    const QString junit = folder.filePath(u"report.xml"_s);
    const QString json = folder.filePath(u"report.json"_s);
    const QString traces = folder.filePath(u"traces"_s);
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, path, u"--junit"_s, junit, u"--json"_s, json,
                                      u"--trace"_s, traces});
    QCOMPARE(run.exitCode, 1);

    // The pause: the second command's ENQ comes 0.5 s after the first step's verdict at the earliest
    // (without it, the gap after the last block: about 0.1 s).
    const QList<QPair<qint64, QString>> records = traceRecords(traces + u"/sim-1.jsonl"_s);
    qsizetype secondEnq = -1;
    for (qsizetype i = 1; i < records.size() && secondEnq < 0; ++i)
        if (records.at(i).second == u"sent 05"_s)
            secondEnq = i;
    QVERIFY2(secondEnq > 0, qPrintable(traces));
    QCOMPARE(records.at(secondEnq - 1).second, u"verdict "_s);
    const qint64 pausedMs = records.at(secondEnq).first - records.at(secondEnq - 1).first;
    QVERIFY2(pausedMs >= 500, qPrintable(QString::number(pausedMs)));

    // The unit refuses a track that does not fit, and writes none: the Write
    // fails without its confirmation, and verify: written says so instead of
    // comparing the card with tracks it never got.
    const QJsonObject summary = readJson(json);
    const QJsonObject unit = summary.value(u"units"_s).toArray().at(0).toObject();
    const QJsonArray steps = unit.value(u"steps"_s).toArray();
    QCOMPARE(steps.size(), 6);
    QStringList results;
    for (const QJsonValue &step : steps)
        results << step.toObject().value(u"result"_s).toString();
    QCOMPARE(results, (QStringList{u"pass"_s, u"pass"_s, u"fail"_s, u"fail"_s, u"fail"_s, u"skipped"_s}));
    const QString refusal = u"the command was not confirmed: expected its DW frame, got DA \"E02\""_s;
    QCOMPARE(steps.at(2).toObject().value(u"problems"_s).toArray().toVariantList(), QVariantList{refusal});
    QCOMPARE(steps.at(3).toObject().value(u"problems"_s).toArray().toVariantList(),
             QVariantList{u"nothing to verify: the Write in 3 Write did not pass (%1)"_s.arg(refusal)});
    QCOMPARE(unit.value(u"passed"_s).toInt(-1), 2);
    QCOMPARE(unit.value(u"failed"_s).toInt(-1), 3);
    QCOMPARE(unit.value(u"skipped"_s).toInt(-1), 1);

    // JUnit: the counts, each its own; the unanswered command's time in seconds.
    const JUnitReport report = readJUnit(junit);
    QCOMPARE(report.error, QString());
    QCOMPARE(report.suites.value(u"tests"_s), u"6"_s);
    QCOMPARE(report.suites.value(u"failures"_s), u"3"_s);
    QCOMPARE(report.suite.size(), 1);
    QCOMPARE(report.suite.at(0).value(u"tests"_s), u"6"_s);
    QCOMPARE(report.suite.at(0).value(u"failures"_s), u"3"_s);
    QCOMPARE(report.suite.at(0).value(u"skipped"_s), u"1"_s);
    QCOMPARE(report.testcases.size(), 6);
    bool number = false;
    const double unanswered = report.testcases.at(4).value(u"time"_s).toDouble(&number);
    QVERIFY(number);
    // ResponseWait (1 s) and the quiet after it, not milliseconds and not nothing.
    QVERIFY2(unanswered >= 1.0 && unanswered < 10.0, qPrintable(QString::number(unanswered)));
    const double reset = report.testcases.at(0).value(u"time"_s).toDouble(&number);
    QVERIFY2(number && reset > 0.1 && reset < unanswered, qPrintable(QString::number(reset)));
}

void TestCardtoolRun::unopenedUnitCountsInTheReport()
{
    // Neither port opens: for each unit its open error is a test, and so is
    // the one record of the steps not run.
    QTemporaryDir folder;
    const QString path = writeFile(folder, u"units.yaml"_s,
                                   "units:\n  - name: a\n  - name: b\nsteps:\n  - command: Reset\n  - command: Read\n");
    const QString junit = folder.filePath(u"report.xml"_s);
    const QString json = folder.filePath(u"report.json"_s);
    const ProgramResult run = runCardtool({path, u"--port"_s, u"a=/nonexistent/ttyA"_s, u"--port"_s,
                                      u"b=/nonexistent/ttyB"_s, u"--junit"_s, junit, u"--json"_s, json});
    QCOMPARE(run.exitCode, 3); // a problem of the rig, not of a unit
    const JUnitReport report = readJUnit(junit);
    QCOMPARE(report.error, QString());
    QCOMPARE(report.suites.value(u"tests"_s), u"4"_s);
    QCOMPARE(report.suites.value(u"errors"_s), u"2"_s);
    QCOMPARE(report.suites.value(u"skipped"_s), u"2"_s);
    QCOMPARE(report.suite.size(), 2);
    QCOMPARE(report.suite.at(0).value(u"tests"_s), u"2"_s);
    QCOMPARE(report.testcases.size(), 4);

    const QJsonArray units = readJson(json).value(u"units"_s).toArray();
    QCOMPARE(units.size(), 2);
    QCOMPARE(units.at(1).toObject().value(u"failed"_s).toInt(-1), 1);
    QCOMPARE(units.at(1).toObject().value(u"skipped"_s).toInt(-1), 2);
}

void TestCardtoolRun::everyControlCharacterInTheJson_data()
{
    QTest::addColumn<int>("code");
    for (int code = 0; code < 0x20; ++code)
        QTest::addRow("0x%02X", code) << code;
}

void TestCardtoolRun::everyControlCharacterInTheJson()
{
    // One run for the table: the sequence is named with every control
    // character, on a unit whose port does not open (nothing waits). The
    // report is read with a strict parser (Qt's own takes a raw control
    // character in a string), and each character comes back as it was.
    QFETCH(int, code);
    static QByteArray report;
    static bool ran = false;
    if (!ran) {
        ran = true;
        QByteArray name;
        for (int c = 0; c < 0x20; ++c)
            name += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        QTemporaryDir folder;
        const QString path = writeFile(folder, u"names.yaml"_s,
                                       "name: \"<" + name + ">\"\nunits:\n  - name: a\nsteps:\n  - command: Reset\n");
        const QString json = folder.filePath(u"report.json"_s);
        const ProgramResult run = runCardtool({path, u"--port"_s, u"a=/nonexistent/ttyA"_s, u"--json"_s, json});
        QCOMPARE(run.exitCode, 3); // a problem of the rig, not of a unit
        QFile file(json);
        QVERIFY(file.open(QIODevice::ReadOnly));
        report = file.readAll();
    }
    nlohmann::json summary;
    try {
        summary = nlohmann::json::parse(report.constData(), report.constData() + report.size());
    } catch (const nlohmann::json::exception &error) {
        QFAIL(error.what());
    }
    const QByteArray name = QByteArray::fromStdString(summary["name"].get<std::string>());
    QCOMPARE(name.size(), 34);
    QCOMPARE(name.at(1 + code), char(code));
}

void TestCardtoolRun::hugeLoopInterrupted()
{
    // 10^15 steps: nothing is unrolled, so the first step runs at once, and
    // Ctrl+C leaves one record for the rest, not a testcase for each.
    QTemporaryDir folder;
    const QString sequence = writeFile(folder, u"huge.yaml"_s,
                                       "steps:\n  - repeat: 100000\n    steps:\n      - repeat: 100000\n        steps:\n"
                                       "          - command: Reset\n            repeat: 100000\n");
    const QString junit = folder.filePath(u"huge.xml"_s);
    ProgramRun process(QStringLiteral(CARDTOOL_PROGRAM),
                       {u"run"_s, u"--simulate"_s, u"1"_s, sequence, u"--junit"_s, junit});
    QVERIFY(process.start(ProcessTimeoutMs));
    process.waitForOutput(" pass ", ProcessTimeoutMs);
    QVERIFY(process.isRunning());
    QElapsedTimer sinceInterrupt;
    sinceInterrupt.start();
    QVERIFY(process.signal(SIGINT));
    const ProgramResult run = process.finish(ProcessTimeoutMs);
    qInfo("Ctrl+C to exit: %lld ms", sinceInterrupt.elapsed());
    QCOMPARE(run.exitCode, 130);

    QFile junitFile(junit);
    QVERIFY(junitFile.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&junitFile);
    int testcases = 0;
    QString lastSkip;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"testcase"_s)
            ++testcases;
        else if (reader.name() == u"skipped"_s)
            lastSkip = reader.attributes().value(u"message"_s).toString();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QVERIFY2(testcases < 1000, qPrintable(QString::number(testcases)));
    static const QRegularExpression rest(u"^(\\d+) not run, interrupted$"_s);
    const QRegularExpressionMatch match = rest.match(lastSkip);
    QVERIFY2(match.hasMatch(), qPrintable(lastSkip));
    QVERIFY(match.captured(1).toLongLong() > Q_INT64_C(999999999000000));
}

void TestCardtoolRun::reportDevices_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("minor"); // of the memory device: 3 null, 7 full
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("JUnit to a null device: discarded") << u"--junit"_s << 3 << 0 << QString();
    QTest::newRow("JSON to a null device: discarded") << u"--json"_s << 3 << 0 << QString();
    QTest::newRow("JUnit to a full device: the rig's status") << u"--junit"_s << 7 << 3 << u"No space left on device"_s;
    QTest::newRow("JSON to a full device: the rig's status") << u"--json"_s << 7 << 3 << u"No space left on device"_s;
}

void TestCardtoolRun::reportDevices()
{
    QFETCH(QString, option);
    QFETCH(int, minor);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    // Nodes of our own, never the system's: a report must write into a
    // device, never put a file in its place.
    ScratchNodes folder;
    QVERIFY(folder.isValid());
    const QString node = folder.filePath(u"device"_s);
    if (!folder.makeDevice(u"device"_s, S_IFCHR, 1, minor))
        QSKIP("making a device node needs root");
    const QString sequence = writeInput(folder.path(), u"one.yaml"_s, "steps:\n  - command: Reset\n");
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence, option, node});
    QCOMPARE(run.exitCode, exitCode);
    if (!error.isEmpty())
        QVERIFY2(run.err.contains(u"cardtool run: cannot write %1: %2"_s.arg(node, error)), qPrintable(run.err));
    else
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(int(nodeTypeOf(node)), int(S_IFCHR));
}

void TestCardtoolRun::rigProblemHasItsOwnStatus()
{
    // A port that does not open is the bench's problem, not the unit's: its
    // own status, an error in the JUnit suite, and the JSON says so.
    QTemporaryDir folder;
    const QString sequence = writeFile(folder, u"one.yaml"_s, "units:\n  - name: a\nsteps:\n  - command: Reset\n");
    const QString junit = folder.filePath(u"r.xml"_s);
    const QString json = folder.filePath(u"r.json"_s);
    const ProgramResult run = runCardtool({u"--port"_s, u"a=/nonexistent/ttyCARD0"_s, sequence, u"--junit"_s, junit,
                                      u"--json"_s, json});
    QCOMPARE(run.exitCode, 3);
    QFile junitFile(junit);
    QVERIFY(junitFile.open(QIODevice::ReadOnly));
    const QByteArray xml = junitFile.readAll();
    QVERIFY2(xml.contains("<testsuites name=\"one\" tests=\"2\" failures=\"0\" errors=\"1\" skipped=\"1\""),
             xml.constData());
    QFile jsonFile(json);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(jsonFile.readAll()).object();
    QCOMPARE(summary.value(u"result"_s).toString(), u"rig-problem"_s);
    QCOMPARE(summary.value(u"exit_status"_s).toInt(), 3);
    const QJsonObject unit = summary.value(u"units"_s).toArray().at(0).toObject();
    QCOMPARE(unit.value(u"failed"_s).toInt(), 1);
    QCOMPARE(unit.value(u"skipped"_s).toInt(), 1);
}

void TestCardtoolRun::checkPlansAndSendsNothing()
{
    // The burn-in names two units; a one-unit rig runs one of them, and
    // --check shows the plan without a byte on the line.
    PtyPair line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    const ProgramResult run = runCardtool({u"--check"_s, u"--unit"_s, u"rack-1"_s, u"--port"_s,
                                      u"rack-1="_s + line.slavePath(), burnIn});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(u"burn-in ("_s + burnIn + u"): 17 steps per unit\nunits:\n  rack-1  "_s
                                + line.slavePath() + u"  9600,e,7,1  bcc 1\nsteps:\n"_s),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(u"  2 group x5\n    2.1 Write  expect ok DW"_s), qPrintable(run.out));
    QVERIFY(!run.out.contains(u"rack-2"_s));
    const QByteArray sent = line.readMaster(1, 300);
    QVERIFY2(sent.isEmpty(), sent.toHex(' ').constData());
}

void TestCardtoolRun::oneStepOneLine()
{
    // A NAK overflow's message line holds CR LF; in a log a step is one line.
    QTemporaryDir folder;
    const QString sequence = writeFile(folder, u"nak.yaml"_s,
                                       "steps:\n  - command: Reset\n    simulate: {fault: nak, at: frame, count: 3}\n");
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(!run.out.contains(u'\r'), qPrintable(run.out));
    const QStringList lines = run.out.split(u'\n');
    QVERIFY2(lines.value(0).startsWith(u"sim-1  (1/1)  1 Reset  FAIL  "_s), qPrintable(run.out));
    QVERIFY2(lines.value(0).contains(u"Data send overflow. / [NAK] Received"_s), qPrintable(run.out));
}

void TestCardtoolRun::quietPrintsFailuresAndSummaries()
{
    // A loop of ten rounds: the second Reset fails in the first round only,
    // the Status Check passes on a retry there. --quiet prints the failure and
    // the flaky step, not the passes; the end has the per-step figures.
    QTemporaryDir folder;
    const QString sequence = writeFile(folder, u"loop.yaml"_s, R"(on-fail: continue
steps:
  - repeat: 10
    steps:
      - command: Reset
      - command: Status Check
        retry: 1
)");
    const QString once = writeFile(folder, u"once.yaml"_s, R"(on-fail: continue
steps:
  - command: Reset
    simulate: {fault: nak, at: frame, count: 3}
  - command: Status Check
    simulate: {fault: garbage, at: enq}
    retry: 1
)");
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, u"--quiet"_s, once});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.out.split(u'\n');
    QVERIFY2(lines.value(0).startsWith(u"sim-1  (1/2)  1 Reset  FAIL  "_s), qPrintable(run.out));
    QVERIFY2(lines.value(1).startsWith(u"sim-1  (2/2)  2 Status Check  flaky  "_s), qPrintable(run.out));
    QVERIFY2(lines.value(1).contains(u"attempt 1: expected ok, got unexpected"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"1 steps passed (1 flaky: passed on a retry), 1 failed"_s), qPrintable(run.out));

    const ProgramResult loop = runCardtool({u"--simulate"_s, u"1"_s, u"--quiet"_s, sequence});
    QCOMPARE(loop.exitCode, 0);
    // No step line and no passed step in the table: the header, the figures, the summary.
    QVERIFY2(!loop.out.contains(u" pass "_s), qPrintable(loop.out));
    QVERIFY2(!loop.out.contains(u"UNIT"_s), qPrintable(loop.out));
    QVERIFY2(loop.out.contains(QRegularExpression(u"\\n1\\.1 Reset +10 +0 +0\\.0 % +\\d+\\.\\d{3} s +\\d+\\.\\d{3} s\\n"_s)),
             qPrintable(loop.out));
    QVERIFY2(loop.out.contains(QRegularExpression(u"\\n1\\.2 Status Check +10 +0 +0\\.0 %"_s)), qPrintable(loop.out));
    QVERIFY2(loop.out.contains(u"20 steps passed, 0 failed"_s), qPrintable(loop.out));
}

namespace {

// The built program under a shell's descriptor limits ("ulimit -Sn 1024").
ProgramResult runCardtoolLimited(const QString &limits, const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << u"'"_s + QString(argument).replace(u"'"_s, u"'\\''"_s) + u"'"_s;
    const QString script = u"%1 && exec '%2' run %3"_s.arg(limits, QStringLiteral(CARDTOOL_PROGRAM), quoted.join(u' '));
    return ProgramRun::run(u"/bin/sh"_s, {u"-c"_s, script}, ProcessTimeoutMs);
}

} // namespace

void TestCardtoolRun::manyUnitsUnderTheUsualLimit()
{
    // 256 simulated units hold more descriptors than the soft limit of 1024
    // that Debian and systemd give a program: the run raises it to the hard
    // limit and every unit passes.
    QTemporaryDir folder;
    const QString path = writeFile(folder, u"many.yaml"_s, "steps:\n  - command: Reset\n");
    const QString junit = folder.filePath(u"many.xml"_s);
    const ProgramResult run =
        runCardtoolLimited(u"ulimit -Sn 1024"_s, {u"--simulate"_s, u"256"_s, path, u"--junit"_s, junit});
    QVERIFY2(run.exitCode == 0, qPrintable(u"exit %1\n%2"_s.arg(run.exitCode).arg(run.err.right(2000))));
    QVERIFY2(run.out.contains(u"256 of 256 units passed"_s), qPrintable(run.out.right(400)));
    const JUnitReport report = readJUnit(junit);
    QCOMPARE(report.error, QString());
    QCOMPARE(report.suite.size(), 256);
}

void TestCardtoolRun::unitsBeyondTheLimitRefusedWithTheNumber()
{
    // 4096 units cannot fit in 4096 descriptors: refused before anything
    // opens (the devices do not even exist), with what the run needs.
    QByteArray yaml("units:\n");
    for (int i = 0; i < 4096; ++i)
        yaml += "  - {name: u" + QByteArray::number(i) + ", device: /nonexistent/tty" + QByteArray::number(i) + "}\n";
    yaml += "steps:\n  - command: Reset\n";
    QTemporaryDir folder;
    const QString path = writeFile(folder, u"units.yaml"_s, yaml);
    const ProgramResult run = runCardtoolLimited(u"ulimit -n 4096"_s, {path});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.startsWith(u"cardtool run: 4096 units need about 12320 open files, and this program may open 4096"_s),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(u"Cannot open"_s), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCardtoolRun)
#include "tst_cardtool_run.moc"
