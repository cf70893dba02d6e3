// Whole runs over real lines: the runner's units, each with the real serial
// control and its own engine on a thread of its own, against simulated units
// on pseudo-terminals. Every wait here is far longer than a loaded machine
// needs; only the protocol's own timing is assumed.

#include "monitor/tracereader.h"
#include "runner/junitreport.h"
#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "runner/stepdetail.h"
#include "runner/simulatedunits.h"
#include "tests/support/junitconventions.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for the wait in run(). When it runs out, run() just warns, so the test then fails on
// what the unfinished record holds.
constexpr int RunTimeoutMs = 120000;

// Stops the whole test program through qFatal when the YAML does not parse, so a returned sequence
// is one the parser accepted and callers need no check of their own.
Sequence parsed(const QByteArray &yaml, const SequenceOptions &options)
{
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(yaml, u"test.yaml"_s, options, &sequence, &error))
        qFatal("the test's sequence is bad: %s", qPrintable(error.text()));
    return sequence;
}

// Runs the sequence on the targets to its end, with a trace per unit in
// traceDirectory unless it is empty.
RunRecord run(const Sequence &sequence, const QList<UnitTarget> &targets, const QString &traceDirectory = QString())
{
    RunController controller(sequence, targets);
    QString traceError;
    if (!traceDirectory.isEmpty() && !controller.setTraceDirectory(traceDirectory, OutputStream::Existing::Overwrite, &traceError))
        qFatal("the test's trace cannot be written: %s", qPrintable(traceError));
    QSignalSpy finished(&controller, &RunController::finished);
    controller.start();
    if (!finished.wait(RunTimeoutMs))
        qWarning("the run did not finish in time");
    const RunRecord record = controller.record();
    if (!traceDirectory.isEmpty() && !controller.finishTraces().isEmpty())
        qWarning("a trace lost records");
    // Every run's JUnit keeps what its consumers rely on.
    const JUnitShape shape = checkJUnitConventions(junitXml(record));
    if (!shape.problems.isEmpty())
        QTest::qFail(qPrintable(u"the JUnit report breaks the conventions: "_s + shape.problems.join(u"; "_s)), __FILE__,
                     __LINE__);
    return record;
}

// Runs the sequence on count simulated units at its settings.
RunRecord runSimulated(const QByteArray &yaml, int count, SimulatedUnits *units = nullptr,
                       const QString &traceDirectory = QString())
{
    SequenceOptions options;
    options.simulate = count;
    const Sequence sequence = parsed(yaml, options);
    SimulatedUnits own;
    SimulatedUnits &simulated = units ? *units : own;
    QString error;
    if (!simulated.start(count, sequence.line, sequence.bccMode, &error))
        qFatal("%s", qPrintable(error));
    QList<UnitTarget> targets;
    for (int i = 0; i < count; ++i) {
        UnitTarget target;
        target.name = sequence.units.at(i).name;
        target.line = sequence.line;
        target.bccMode = sequence.bccMode;
        target.simulated = &simulated.unit(i);
        target.device = target.simulated->devicePath();
        targets << target;
    }
    return run(sequence, targets, traceDirectory);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each listed step of a unit as "result outcome": "pass ok", "fail lost",
// "skipped -"; the rest not run as "skipped N", a port that did not open or a
// unit lost as "error open" and "error lost".
QStringList results(const UnitRecord &unit)
{
    QStringList list;
    for (const StepRecord &step : unit.steps) {
        switch (step.kind) {
        case StepRecord::Kind::OpenError:
            list << u"error open"_s;
            break;
        case StepRecord::Kind::Lost:
            list << u"error lost"_s;
            break;
        case StepRecord::Kind::NotRun:
            list << u"skipped %1"_s.arg(step.count);
            break;
        case StepRecord::Kind::Step:
            // Status and outcome are independent words. A step that expects bcc-overflow and gets
            // it reads "pass bcc-overflow", and a refused command whose handshake went well reads
            // "fail ok".
            list << statusName(step.status) + u' ' + (step.ran ? outcomeName(step.outcome) : u"-"_s);
            break;
        }
    }
    return list;
}

// Titles begin with the step's number, as in "4 Read", and the first match wins. The pointer leads
// into the unit's own list, so the record must outlive it; without a match it is null and must be
// checked.
const StepRecord *stepTitled(const UnitRecord &unit, const QString &title)
{
    for (const StepRecord &step : unit.steps) {
        if (step.title == title)
            return &step;
    }
    return nullptr;
}

// The %1 takes one row's fault. With on-fail: continue the unit goes on to the Status Check after
// the failed Read, and that step carries no fault, so its DA answer shows that the line works
// again.
const char faultSequence[] = R"(on-fail: continue
steps:
  - command: Reset
  - command: Read
    simulate: %1
  - command: Status Check
    expect: {response: DA}
)";

} // namespace

class TestRunnerLine : public QObject {
    Q_OBJECT

private slots:
    void productionExample();
    void armedFaultFailsItsStep_data();
    void armedFaultFailsItsStep();
    void junitStructure();
    void reportsQuoteTheTrace();
    void lostUnitFailsAlone();
    void unopenedUnitFailsAlone_data();
    void unopenedUnitFailsAlone();
    void eachStepStartsClean();
    void refusalFailsOk();
    void retryTriesAgain();
    void timeoutIsItsOwnOutcome();
};

void TestRunnerLine::productionExample()
{
    const RunRecord record = runSimulated(readFile(QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/production-check.yaml")), 2);
    QCOMPARE(record.units.size(), 2);
    for (const UnitRecord &unit : record.units) {
        QCOMPARE(results(unit), QStringList(unit.steps.size(), u"pass ok"_s));
        QVERIFY(unit.openError.isEmpty());
        for (const StepRecord &step : unit.steps) {
            QVERIFY(!step.records.isEmpty());
            QVERIFY(step.boxes.isEmpty());
        }
    }
    QVERIFY(record.passed());
    // The Read's tracks came back as written, in a data frame that passed its check.
    const StepRecord *read = stepTitled(record.units.at(0), u"4 Read"_s);
    QVERIFY(read);
    QCOMPARE(read->responseCode, QByteArray("DR"));
    QVERIFY(read->responseData.startsWith("%B4000123412341234^PRODUCTION/CHECK^2912?"));
}

void TestRunnerLine::armedFaultFailsItsStep_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("outcome");

    // Three is the count that ends the command. With two NAKs to the ENQ, as in
    // tst_replay_run.cpp, the host's repeats still get through and the step receives its DA.
    QTest::newRow("NAK to every ENQ") << QByteArray("{fault: nak, at: enq, count: 3}") << u"nak-overflow"_s;
    QTest::newRow("no answer to the frame") << QByteArray("{fault: no-answer, at: frame}") << u"no-response"_s;
    QTest::newRow("CAN to EOT") << QByteArray("{fault: can, at: eot}") << u"can"_s;
    QTest::newRow("DLE to ENQ") << QByteArray("{fault: dle, at: enq}") << u"dle"_s;
    QTest::newRow("three bad data frames") << QByteArray("{fault: bad-bcc, at: data, count: 3}") << u"bcc-overflow"_s;
    QTest::newRow("no data frame") << QByteArray("{fault: no-answer, at: data}") << u"no-response"_s;
    QTest::newRow("garbage for the data frame") << QByteArray("{fault: garbage, at: data}") << u"unexpected"_s;
}

void TestRunnerLine::armedFaultFailsItsStep()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, outcome);

    const RunRecord record = runSimulated(QString::fromLatin1(faultSequence).arg(QString::fromLatin1(fault)).toLatin1(), 2);
    for (const UnitRecord &unit : record.units) {
        QCOMPARE(results(unit), (QStringList{u"pass ok"_s, u"fail "_s + outcome, u"pass ok"_s}));
        const StepRecord &failed = unit.steps.at(1);
        QCOMPARE(failed.problems.value(0), u"expected ok, got "_s + outcome);
        QVERIFY(!failed.messageLine.isEmpty());
        QVERIFY(!failed.records.isEmpty());
    }
    QVERIFY(!record.passed());
}

void TestRunnerLine::junitStructure()
{
    // A failure stops its unit: the steps after it are skipped.
    const RunRecord record = runSimulated(R"(name: junit-check
steps:
  - command: Reset
  - command: Reset
    simulate: {fault: nak, at: frame, count: 3}
  - command: Read
)",
                                          2);
    const QByteArray xml = junitXml(record);
    QXmlStreamReader reader(xml);

    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name(), u"testsuites"_s);
    QCOMPARE(reader.attributes().value(u"name"_s), u"junit-check"_s);
    QCOMPARE(reader.attributes().value(u"tests"_s), u"6"_s);
    QCOMPARE(reader.attributes().value(u"failures"_s), u"2"_s);
    QCOMPARE(reader.attributes().value(u"errors"_s), u"0"_s);
    bool number = false;
    QVERIFY(reader.attributes().value(u"time"_s).toDouble(&number) >= 0 && number);

    QStringList suites;
    while (reader.readNextStartElement()) {
        QCOMPARE(reader.name(), u"testsuite"_s);
        const QXmlStreamAttributes suite = reader.attributes();
        suites << suite.value(u"name"_s).toString();
        QCOMPARE(suite.value(u"tests"_s), u"3"_s);
        QCOMPARE(suite.value(u"failures"_s), u"1"_s);
        QCOMPARE(suite.value(u"errors"_s), u"0"_s);
        QCOMPARE(suite.value(u"skipped"_s), u"1"_s);
        for (const char *attribute : {"time", "timestamp", "hostname"})
            QVERIFY2(!suite.value(QLatin1String(attribute)).isEmpty(), attribute);

        // The schema's order: properties, the testcases, system-out, system-err.
        QStringList children;
        QStringList cases;
        while (reader.readNextStartElement()) {
            children << reader.name().toString();
            if (reader.name() == u"properties"_s) {
                QVERIFY(reader.readNextStartElement());
                QCOMPARE(reader.name(), u"property"_s);
                QCOMPARE(reader.attributes().value(u"name"_s), u"device"_s);
                reader.skipCurrentElement();
                while (reader.readNextStartElement())
                    reader.skipCurrentElement();
                continue;
            }
            if (reader.name() != u"testcase"_s) {
                reader.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes testcase = reader.attributes();
            QCOMPARE(testcase.value(u"classname"_s), u"junit-check."_s + suites.last());
            QVERIFY(testcase.value(u"time"_s).toDouble(&number) >= 0 && number);
            QString result = u"pass"_s;
            while (reader.readNextStartElement()) {
                if (reader.name() == u"system-out"_s) {
                    // A failed step's last blocks, as the trace has them.
                    QVERIFY(result == u"failure"_s);
                    const QString blocks = reader.readElementText();
                    QVERIFY2(blocks.contains(u"RD: 15"_s), qPrintable(blocks));
                } else if (reader.name() == u"failure"_s) {
                    QCOMPARE(reader.attributes().value(u"message"_s), u"expected ok, got nak-overflow"_s);
                    QCOMPARE(reader.attributes().value(u"type"_s), u"nak-overflow"_s);
                    const QString detail = reader.readElementText();
                    QVERIFY2(detail.contains(u"message line: Status : Communication Data Error. Data send overflow."_s),
                             qPrintable(detail));
                    QVERIFY2(detail.contains(u"message box: Communication Error: "_s), qPrintable(detail));
                    // The blocks stand once, in <system-out>, not again in the failure.
                    QVERIFY2(!detail.contains(u"RD: 15"_s) && !detail.contains(u"events:"_s), qPrintable(detail));
                    result = u"failure"_s;
                } else {
                    QCOMPARE(reader.name(), u"skipped"_s);
                    QCOMPARE(reader.attributes().value(u"message"_s), u"1 not run, an earlier step failed (2 Reset)"_s);
                    reader.skipCurrentElement();
                    result = u"skipped"_s;
                }
            }
            cases << testcase.value(u"name"_s).toString() + u' ' + result;
        }
        QCOMPARE(children, (QStringList{u"properties"_s, u"testcase"_s, u"testcase"_s, u"testcase"_s,
                                        u"system-out"_s, u"system-err"_s}));
        QCOMPARE(cases, (QStringList{u"1 Reset pass"_s, u"2 Reset failure"_s, u"3 Read skipped"_s}));
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(suites, (QStringList{u"sim-1"_s, u"sim-2"_s}));
}

// A failed step's blocks and verdicts are the records that the session made
// for its trace, quoted as they are: a verdict in the words the monitor and
// the trace show, not explained a second time.
void TestRunnerLine::reportsQuoteTheTrace()
{
    QTemporaryDir traces;
    QVERIFY(traces.isValid());
    const RunRecord record = runSimulated(
        QString::fromLatin1(faultSequence).arg(u"{fault: bad-bcc, at: data, count: 3}"_s).toLatin1(), 1, nullptr,
        traces.path());
    const StepRecord &failed = record.units.at(0).steps.at(1);
    QCOMPARE(failed.outcome, OutcomeKind::BccOverflow);

    TraceReader reader;
    QVERIFY2(reader.open(traces.filePath(u"sim-1.jsonl"_s)), qPrintable(reader.error()));
    QList<TraceRecord> traced;
    TraceRecord one;
    while (reader.next(&one)) {
        if (one.direction != TraceRecord::Direction::Step)
            traced << one;
    }
    QVERIFY2(reader.error().isEmpty(), qPrintable(reader.error()));
    QVERIFY(!failed.records.isEmpty());
    const qsizetype at = traced.indexOf(failed.records.constFirst());
    QVERIFY2(at >= 0, "the step's first record is not in the trace");
    QCOMPARE(traced.mid(at, failed.records.size()), failed.records);

    const QStringList detail = stepDetail(failed, int(failed.records.size()));
    const auto verdictLines = [&](const QString &words) {
        return std::count_if(detail.begin(), detail.end(),
                             [&](const QString &line) { return line.endsWith(u" ms -- "_s + words); });
    };
    // Each bad frame's verdict as the monitor shows it, and the step's
    // verdict with its message line as the note says it.
    QCOMPARE(verdictLines(u"<BCC Error>"_s), 3);
    QCOMPARE(verdictLines(u"message line: Status : Communication error.  Communication Data Error NAK send overflow"_s), 1);
    // The message line said once: the step's verdict says it, so the
    // detail does not say it again above the events.
    QCOMPARE(detail.filter(u"NAK send overflow"_s).size(), 1);
}

void TestRunnerLine::lostUnitFailsAlone()
{
    // sim-2's line closes as its unit would answer the frame of step 2.
    const RunRecord record = runSimulated(R"(steps:
  - command: Reset
  - command: Read
    simulate: {fault: hang-up, at: frame, unit: sim-2}
  - command: Status Check
  - command: Read
)",
                                          2);
    QCOMPARE(results(record.units.at(0)), QStringList(4, u"pass ok"_s));
    QVERIFY(record.units.at(0).lost.isEmpty());

    const UnitRecord &lost = record.units.at(1);
    QCOMPARE(results(lost), (QStringList{u"pass ok"_s, u"fail lost"_s, u"error lost"_s, u"skipped 2"_s}));
    QVERIFY2(lost.lost.contains(u"hung up"_s), qPrintable(lost.lost));
    QVERIFY2(lost.steps.at(1).messageLine.startsWith(u"Lost "_s),
             qPrintable(lost.steps.at(1).messageLine));
    QVERIFY(lost.steps.at(2).problems.value(0).startsWith(u"the unit was lost: "_s));
    // "Lost" once: the message line says it, the problem names the device and cause.
    QVERIFY2(!lost.steps.at(2).problems.value(0).contains(u"Lost "_s), qPrintable(lost.steps.at(2).problems.value(0)));
    QVERIFY2(lost.steps.at(2).problems.value(0).contains(u"hung up"_s), qPrintable(lost.steps.at(2).problems.value(0)));
    QVERIFY(lost.steps.at(3).problems.value(0).startsWith(u"2 not run, the unit was lost: "_s));
    // The loss is said once in the step's detail: in its box and its quoted
    // verdict, neither again as a note nor as the step's message line.
    const QStringList detail = stepDetail(lost.steps.at(1));
    QCOMPARE(detail.filter(lost.steps.at(1).messageLine).size(), 1 + int(!lost.steps.at(1).boxes.isEmpty()));
    QCOMPARE(lost.steps.at(3).title, u"3 Status Check"_s);
    QVERIFY(!record.passed());
    QVERIFY(record.rigProblem());
    // A loss is an error of the unit's suite, never a clean one.
    const QByteArray xml = junitXml(record);
    QVERIFY2(xml.contains("<error message=\"the unit was lost: "), xml.constData());
    QVERIFY2(xml.contains("name=\"sim-2\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\""), xml.constData());
}

void TestRunnerLine::unopenedUnitFailsAlone_data()
{
    QTest::addColumn<bool>("busy"); // else the device does not exist
    QTest::addColumn<QString>("error");
    QTest::newRow("no such device") << false << u"No such file or directory"_s;
    QTest::newRow("a device in use") << true << u"the port is in use by another program"_s;
}

void TestRunnerLine::unopenedUnitFailsAlone()
{
    QFETCH(bool, busy);
    QFETCH(QString, error);

    SimulatedUnits simulated;
    QString reason;
    // The units start before the sequence is parsed because its ports need their device paths.
    // Line and BCC mode therefore cannot come from the sequence, as they do in runSimulated(), and
    // are given directly.
    QVERIFY2(simulated.start(2, CommSettingRecord(), 1, &reason), qPrintable(reason));
    // Once opened, this port keeps the device locked until the test returns, so it spans the whole
    // run. In the other row it stays closed.
    QSerialPort holder(simulated.unit(1).devicePath());
    if (busy)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    const QString missing = u"/nonexistent/ttyCARD0"_s;

    SequenceOptions options;
    // The YAML names the units without devices, and these pairs supply them. The names must match
    // those in the YAML.
    options.ports = {{u"good"_s, simulated.unit(0).devicePath()},
                     {u"bad"_s, busy ? simulated.unit(1).devicePath() : missing}};
    const Sequence sequence = parsed("units:\n  - name: good\n  - name: bad\nsteps:\n  - command: Reset\n"
                                     "  - command: Status Check\n",
                                     options);
    QList<UnitTarget> targets;
    // The targets carry a null simulated pointer, so the runner knows these units by their device
    // path alone, as it would real ones.
    for (const SequenceUnit &unit : sequence.units)
        targets << UnitTarget{unit.name, unit.device, unit.line, unit.bccMode, nullptr};
    const RunRecord record = run(sequence, targets);

    QCOMPARE(results(record.units.at(0)), QStringList(2, u"pass ok"_s));
    const UnitRecord &bad = record.units.at(1);
    QVERIFY2(bad.openError.contains(error), qPrintable(bad.openError));
    QCOMPARE(results(bad), (QStringList{u"error open"_s, u"skipped 2"_s}));
    QVERIFY(bad.steps.at(1).problems.value(0).startsWith(u"2 not run, the port did not open: "_s));
    QVERIFY(record.rigProblem());
    QVERIFY(!record.passed());
    // The JUnit report names the open error as an error of its own.
    QVERIFY(junitXml(record).contains("<error message=\"Cannot open "));
}

void TestRunnerLine::eachStepStartsClean()
{
    // A data frame refused three times ends with CAN, and the engine still
    // expects data, as the window keeps it. The next step must be judged on
    // its own answer: garbage for an ENQ is unexpected, never ok.
    const RunRecord record = runSimulated(R"(on-fail: continue
steps:
  - command: Read
    simulate: {fault: bad-bcc, at: data, count: 3}
    expect: bcc-overflow
  - command: Status Check
    simulate: {fault: garbage, at: enq}
  - command: Status Check
)",
                                          1);
    // The first step passes because it expects its overflow. The garbage must then read "fail
    // unexpected", and the last step shows that neither fault lasts beyond its own step.
    QCOMPARE(results(record.units.at(0)), (QStringList{u"pass bcc-overflow"_s, u"fail unexpected"_s, u"pass ok"_s}));
}

void TestRunnerLine::refusalFailsOk()
{
    // With no card in it the simulated unit refuses an eject: DA E03. The
    // handshake is ok all the same; the file's refusal makes it a failure,
    // unless the step expects that answer.
    const RunRecord record = runSimulated(R"(refused: {response: DA, data: "^E"}
on-fail: continue
steps:
  - command: Eject Rear
  - command: Eject Front
  - command: Eject Front
    expect: {response: DA, data: "^E03"}
  - command: Eject Front
    refused: none
)",
                                          1);
    const UnitRecord &unit = record.units.at(0);
    // Eject Rear goes through, and each Eject Front after it is refused. The first of those fails
    // because E03 matches the file's "^E"; the second expects just that answer, and the third
    // turns the rule off with refused: none.
    QCOMPARE(results(unit), (QStringList{u"pass ok"_s, u"fail ok"_s, u"pass ok"_s, u"pass ok"_s}));
    QCOMPARE(unit.steps.at(1).problems, QStringList{u"the unit refused the command: DA \"E03\""_s});
    // The outcome is still ok here, so it cannot say what went wrong; missed does, and the JUnit
    // failure takes its type from that word.
    QCOMPARE(unit.steps.at(1).missed, u"refused"_s);
    QVERIFY(junitXml(record).contains("type=\"refused\""));
}

void TestRunnerLine::retryTriesAgain()
{
    // The fault strikes the first attempt only; retry runs the command again.
    const RunRecord record = runSimulated(R"(on-fail: continue
steps:
  - command: Status Check
    simulate: {fault: garbage, at: enq}
    retry: 2
  - command: Status Check
    simulate: {fault: garbage, at: enq}
)",
                                          1);
    const UnitRecord &unit = record.units.at(0);
    QCOMPARE(results(unit), (QStringList{u"pass ok"_s, u"fail unexpected"_s}));
    // retry: 2 allows two attempts beyond the first, three in all. The second succeeds, the third
    // is not needed, and the note keeps why the first failed. The other step has the same fault
    // without retry and fails.
    QCOMPARE(unit.steps.at(0).note, u"attempt 2 of 3 (attempt 1: expected ok, got unexpected)"_s);
}

void TestRunnerLine::timeoutIsItsOwnOutcome()
{
    // No answer to the frame would be no-response after ResponseWait (1000 ms);
    // the step's limit ends it first, and the port stays open for the next step.
    const RunRecord record = runSimulated(R"(on-fail: continue
timeout: 5s
steps:
  - command: Status Check
    simulate: {fault: no-answer, at: frame}
    timeout: 300ms
  - command: Status Check
    simulate: {fault: no-answer, at: frame}
    timeout: 300ms
    expect: timeout
  - command: Status Check
)",
                                          1);
    const UnitRecord &unit = record.units.at(0);
    // The step's 300 ms replaces the file's 5 s; under the latter the 1000 ms wait would end first
    // with no-response. A timeout that is expected passes like any other outcome.
    QCOMPARE(results(unit), (QStringList{u"fail timeout"_s, u"pass timeout"_s, u"pass ok"_s}));
    QCOMPARE(unit.steps.at(0).problems, QStringList{u"expected ok, got timeout"_s});
    QCOMPARE(unit.steps.at(0).note, u"the step's time limit of 300 ms ran out"_s);
}

// Runs the tests under a QCoreApplication, which provides the event loop that the wait in run()
// needs but requires no display.
QTEST_GUILESS_MAIN(TestRunnerLine)
#include "tst_runner_line.moc"
