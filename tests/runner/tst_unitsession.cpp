// A unit's session in virtual time, against the simulated unit's protocol on
// a virtual line: what a step does with time (its limit, the quiet before its
// command) holds on the session's own clock, to the millisecond, and a run of
// any length takes no real time. The same steps over a pty are in tst_runner_line.

#include "core/protocolsettings.h"
#include "runner/junitreport.h"
#include "runner/linequiet.h"
#include "runner/runrecord.h"
#include "runner/sequenceparser.h"
#include "runner/unitsession.h"
#include "tests/support/junitconventions.h"
#include "tests/support/tablestop.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"
#include "tests/support/virtualunitline.h"

#include <QtTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

struct VirtualRun {
    UnitRecord record;
    qint64 endMs = 0; // the session's clock when the run was over
    JUnitShape junit; // the run's JUnit report, checked against the conventions
};

// The sequence on one simulated unit ("sim-1") at 9600,e,7,1, in virtual time.
VirtualRun runVirtual(const QByteArray &yaml, const UnitSessionHooks &hooks = UnitSessionHooks())
{
    VirtualRun run;
    SequenceOptions options;
    options.simulate = 1;
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(yaml, u"virtual.yaml"_s, options, &sequence, &error)) {
        qWarning("%s", qPrintable(error.text()));
        return run;
    }
    VirtualClock clock;
    VirtualEventPass pass(clock);
    UnitConfig config;
    config.lineSettings = "9600,e,7,1";
    VirtualUnitLine line(config, clock, pass);
    UnitTarget target;
    target.name = sequence.units.at(0).name;
    target.device = u"virtual"_s;
    target.line = sequence.line;
    target.bccMode = sequence.bccMode;
    target.faults = &line.faults();
    const std::atomic_bool cancelled{false};
    UnitSession session(0, target, sequence.steps, run.record, cancelled, nullptr, hooks,
                        UnitSessionLine{&line, &clock, &pass});
    session.run();
    run.endMs = clock.nowMs();
    RunRecord whole;
    whole.sequenceName = u"virtual"_s;
    whole.units << run.record;
    run.junit = checkJUnitConventions(junitXml(whole));
    return run;
}

QStringList results(const UnitRecord &unit)
{
    QStringList list;
    for (const StepRecord &step : unit.steps)
        list << statusName(step.status) + u' ' + (step.ran ? outcomeName(step.outcome) : u"not-run"_s);
    return list;
}

} // namespace

class TestUnitSession : public QObject {
    Q_OBJECT
private slots:
    void init() { TABLE_STOP_INIT(m_tableStop); }
    void cleanup() { m_tableStop.noteResult(); }

    void stepLimitOnTheSessionsClock_data();
    void stepLimitOnTheSessionsClock();
    void quietBeforeEachCommand_data();
    void quietBeforeEachCommand();
    void stepsJudgedOnTheirOwn_data();
    void stepsJudgedOnTheirOwn();
    void retriesKeepEveryAttempt();
    void lostUnitIsAnError();
    void expectedLossFailsWhatItLeft();

private:
    TableStop m_tableStop;
};

void TestUnitSession::stepLimitOnTheSessionsClock_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("results");
    // The first step's duration on the session's clock; -1: not checked.
    QTest::addColumn<qint64>("firstMs");

    // Unanswered, the frame would end in no-response after ResponseWait (1000 ms).
    QTest::newRow("a silent unit, cut at the step's limit") << QByteArray(R"(on-fail: continue
steps:
  - command: Status Check
    simulate: {fault: no-answer, at: frame}
    timeout: 300ms
  - command: Status Check
)") << QStringList{u"fail timeout"_s, u"pass ok"_s} << qint64(300);
    QTest::newRow("the file's limit, expected") << QByteArray(R"(timeout: 250ms
steps:
  - command: Status Check
    simulate: {fault: no-answer, at: frame}
    expect: timeout
)") << QStringList{u"pass timeout"_s} << qint64(250);
    // A limit that did not run out ends with its step: the next step, which
    // has none, gets the engine's own end.
    // The command had its ACK ENQ ("Command and response OK"); its data never came.
    QTest::newRow("cut while the data is awaited") << QByteArray(R"(steps:
  - command: Read
    simulate: {fault: no-answer, at: data}
    timeout: 400ms
)") << QStringList{u"fail timeout"_s} << qint64(400);
    QTest::newRow("a limit that did not run out stays with its step") << QByteArray(R"(on-fail: continue
steps:
  - command: Status Check
    timeout: 1500ms
  - command: Status Check
    simulate: {fault: no-answer, at: frame}
)") << QStringList{u"pass ok"_s, u"fail no-response"_s} << qint64(-1);
}

void TestUnitSession::stepLimitOnTheSessionsClock()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, results);
    QFETCH(qint64, firstMs);

    const VirtualRun run = runVirtual(yaml);
    QCOMPARE(::results(run.record), results);
    QVERIFY2(run.junit.problems.isEmpty(), qPrintable(run.junit.problems.join(u"; "_s)));
    if (firstMs >= 0)
        QCOMPARE(run.record.steps.at(0).durationMs, firstMs);
    for (const StepRecord &step : run.record.steps) {
        if (step.outcome != OutcomeKind::Timeout)
            continue;
        QCOMPARE(step.note, u"the step's time limit of %1 ms ran out"_s.arg(firstMs));
        // No verdict that the cut left behind reads as a success beside it.
        QVERIFY2(!step.messageLine.contains(u"OK"_s), qPrintable(step.messageLine));
    }
}

void TestUnitSession::stepsJudgedOnTheirOwn_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("results");

    // The window reads any answer to EOT but NAK, CAN and DLE as a success;
    // a test never passes on one the protocol does not know.
    QTest::newRow("garbage for the answer to EOT") << QByteArray(R"(on-fail: continue
steps:
  - command: Reset
    simulate: {fault: garbage, at: eot}
  - command: Reset
)") << QStringList{u"fail unexpected"_s, u"pass ok"_s};
    QTest::newRow("a Write whose EOT got garbage, not its confirmation") << QByteArray(R"(on-fail: continue
steps:
  - command: Write
    data: ["%B1?", "", ""]
    simulate: {fault: garbage, at: eot}
  - command: Write
    data: ["%B1?", "", ""]
)") << QStringList{u"fail unexpected"_s, u"pass ok"_s};
    // A fault that did not strike in its own step (a Reset has no data
    // frame) is gone before the next step, which has one.
    QTest::newRow("a fault that did not strike stays with its step") << QByteArray(R"(on-fail: continue
steps:
  - command: Reset
    simulate: {fault: garbage, at: data}
  - command: Read
)") << QStringList{u"pass ok"_s, u"pass ok"_s};
    // A data frame refused three times ends with CAN and leaves the engine
    // expecting data; the next step starts from cleared guards all the same,
    // so garbage for its ENQ is unexpected, not the awaited data.
    QTest::newRow("each step starts from cleared guards") << QByteArray(R"(on-fail: continue
steps:
  - command: Read
    simulate: {fault: bad-bcc, at: data, count: 3}
    expect: bcc-overflow
  - command: Status Check
    simulate: {fault: garbage, at: enq}
)") << QStringList{u"pass bcc-overflow"_s, u"fail unexpected"_s};
}

void TestUnitSession::stepsJudgedOnTheirOwn()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, results);
    const VirtualRun run = runVirtual(yaml);
    QCOMPARE(::results(run.record), results);
    QVERIFY2(run.junit.problems.isEmpty(), qPrintable(run.junit.problems.join(u"; "_s)));
}

void TestUnitSession::retriesKeepEveryAttempt()
{
    // Garbage for the first attempt's ENQ; the retry passes. With its card
    // ejected, the unit refuses every eject after it.
    const VirtualRun run = runVirtual(R"(on-fail: continue
steps:
  - command: Status Check
    simulate: {fault: garbage, at: enq}
    retry: 2
  - command: Eject Rear
  - command: Eject Front
    refused: {response: DA, data: "^E03"}
    retry: 1
)");
    QCOMPARE(::results(run.record), (QStringList{u"pass ok"_s, u"pass ok"_s, u"fail ok"_s}));
    const StepRecord &flaky = run.record.steps.at(0);
    QVERIFY(flaky.flaky());
    QCOMPARE(flaky.attempts.size(), 2);
    QCOMPARE(flaky.attempts.at(0).passed, false);
    QCOMPARE(flaky.attempts.at(0).outcome, OutcomeKind::Unexpected);
    QCOMPARE(flaky.attempts.at(0).problem, u"expected ok, got unexpected"_s);
    QCOMPARE(flaky.attempts.at(1).passed, true);
    // The step's time is that of all its attempts, from the first one's start.
    QCOMPARE(flaky.startMs, flaky.attempts.at(0).startMs);
    const StepRecord::Attempt &last = flaky.attempts.at(1);
    QCOMPARE(flaky.durationMs, last.startMs + last.durationMs - flaky.attempts.at(0).startMs);
    QVERIFY2(flaky.durationMs > last.durationMs + flaky.attempts.at(0).durationMs,
             qPrintable(u"%1 ms"_s.arg(flaky.durationMs)));
    QCOMPARE(run.record.flakySteps, 1);

    const StepRecord &failed = run.record.steps.at(2);
    QVERIFY(!failed.flaky());
    QCOMPARE(failed.attempts.size(), 2);
    QCOMPARE(failed.attempts.at(1).problem, u"the unit refused the command: DA \"E03\""_s);
    QCOMPARE(failed.attempts.at(1).missed, u"refused"_s);

    // JUnit as Surefire writes reruns: the flaky step's failed attempt as a
    // <flakyFailure>, the failed step's second attempt as a <rerunFailure>.
    QVERIFY2(run.junit.problems.isEmpty(), qPrintable(run.junit.problems.join(u"; "_s)));
    QCOMPARE(run.junit.flaky, 1);
    QCOMPARE(run.junit.reruns, 1);
}

void TestUnitSession::lostUnitIsAnError()
{
    // The line closes as the unit would answer the frame of step 2: the step
    // fails as lost, the loss is an error of its own, the rest is not run.
    const VirtualRun run = runVirtual(R"(steps:
  - command: Reset
  - command: Read
    simulate: {fault: hang-up, at: frame}
  - command: Status Check
)");
    QCOMPARE(::results(run.record).mid(0, 2), (QStringList{u"pass ok"_s, u"fail lost"_s}));
    QCOMPARE(run.record.steps.size(), 4);
    QCOMPARE(run.record.steps.at(2).kind, StepRecord::Kind::Lost);
    QCOMPARE(run.record.steps.at(3).kind, StepRecord::Kind::NotRun);
    QCOMPARE(run.record.errors, 1);
    QVERIFY(run.record.rigProblem());
    QVERIFY(!run.record.lost.isEmpty());
    QVERIFY2(run.junit.problems.isEmpty(), qPrintable(run.junit.problems.join(u"; "_s)));
}

void TestUnitSession::expectedLossFailsWhatItLeft()
{
    // The step that expects the loss passes; the step it leaves unrun fails
    // the run, and the JUnit report must show that failure.
    const VirtualRun run = runVirtual(R"(steps:
  - command: Read
    simulate: {fault: hang-up, at: frame}
    expect: lost
  - command: Status Check
)");
    QCOMPARE(::results(run.record), (QStringList{u"pass lost"_s, u"fail not-run"_s}));
    QVERIFY(!run.record.passed());
    QVERIFY(!run.record.rigProblem());
    QCOMPARE(run.record.failedCases, 1);
    QVERIFY2(run.junit.problems.isEmpty(), qPrintable(run.junit.problems.join(u"; "_s)));
}

void TestUnitSession::quietBeforeEachCommand_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("results");
    // How the second step's command follows the first: "clean", as soon as
    // the unit's last block was gathered and the host's last block has left
    // the line; "guard", CharWait + 20 ms after the latest block of either side;
    // "guard after the unit", the same after a block of the unit's that came
    // when the first step had ended.
    QTest::addColumn<QString>("start");

    QTest::newRow("after a Read, its EOT answered") << QByteArray(R"(steps:
  - command: Read
  - command: Read
)") << QStringList{u"pass ok"_s, u"pass ok"_s} << u"clean"_s;
    QTest::newRow("after a command without data") << QByteArray(R"(steps:
  - command: Reset
  - command: Read
)") << QStringList{u"pass ok"_s, u"pass ok"_s} << u"clean"_s;
    QTest::newRow("after a NAK to the frame") << QByteArray(R"(on-fail: continue
steps:
  - command: Read
    simulate: {fault: nak, at: frame, count: 3}
    expect: nak-overflow
  - command: Read
)") << QStringList{u"pass nak-overflow"_s, u"pass ok"_s} << u"guard"_s;
    QTest::newRow("after a data frame that failed its check") << QByteArray(R"(on-fail: continue
steps:
  - command: Read
    simulate: {fault: bad-bcc, at: data, count: 3}
    expect: bcc-overflow
  - command: Read
)") << QStringList{u"pass bcc-overflow"_s, u"pass ok"_s} << u"guard"_s;
    // The step's limit ends the exchange just before the unit answers the
    // EOT: its ACK ENQ, after the step's end, holds the next command back.
    QTest::newRow("while the unit still sends") << QByteArray(R"(on-fail: continue
steps:
  - command: Read
    timeout: 185ms
    expect: timeout
  - command: Read
)") << QStringList{u"pass timeout"_s, u"pass ok"_s} << u"guard after the unit"_s;
}

void TestUnitSession::quietBeforeEachCommand()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, results);
    QFETCH(QString, start);

    QList<LineEvent> events;
    QList<qint64> stepStarts; // the number of events before each step began
    UnitSessionHooks hooks;
    hooks.lineEvent = [&events](const LineEvent &event) { events.append(event); };
    hooks.stepStarted = [&](qint64, const QString &) { stepStarts.append(events.size()); };
    const VirtualRun run = runVirtual(yaml, hooks);
    QCOMPARE(::results(run.record), results);
    QCOMPARE(stepStarts.size(), 2);

    // The second step's first block, and the blocks before it.
    qsizetype enq = -1;
    for (qsizetype i = stepStarts.at(1); i < events.size() && enq < 0; ++i) {
        if (events.at(i).kind == LineEvent::Kind::Sent)
            enq = i;
    }
    QVERIFY2(enq > 0, "the second step sent nothing");
    QCOMPARE(events.at(enq).bytes, QByteArray("\x05"));
    const LineEvent *lastBlock = nullptr;
    const LineEvent *lastSent = nullptr;
    const LineEvent *lastReceived = nullptr;
    for (qsizetype i = 0; i < enq; ++i) {
        const LineEvent &event = events.at(i);
        if (event.kind == LineEvent::Kind::Verdict)
            continue;
        lastBlock = &event;
        (event.kind == LineEvent::Kind::Sent ? lastSent : lastReceived) = &event;
    }
    QVERIFY(lastBlock && lastSent && lastReceived);
    const StepRecord &first = run.record.steps.at(0);
    if (start == u"guard after the unit"_s) {
        QVERIFY2(lastBlock == lastReceived && lastReceived->timeMs > first.startMs + first.durationMs,
                 "the unit's latest block came before the first step ended: the row shows nothing");
    }
    const qint64 enqMs = events.at(enq).timeMs;
    const qint64 charWait = DefaultCharWait;
    // The unit's block is gathered CharWait after its last character: the unit
    // has been quiet for CharWait at least whenever the command goes out.
    QVERIFY2(enqMs >= lastReceived->timeMs, qPrintable(u"ENQ at %1 ms, the unit's block at %2"_s.arg(enqMs).arg(lastReceived->timeMs)));
    if (start == u"clean"_s) {
        // CharWait from the unit's last character, which its block's gathering
        // ended with, and once the host's last block has left (9600,e,7,1: 10
        // bits, 1042 us a character); no quiet after that block: the unit
        // takes the host's handshake characters one by one.
        const qint64 lineMs = (qint64(lastSent->bytes.size()) * 1042 + 999) / 1000;
        const qint64 startMs = qMax(lastReceived->timeMs, lastSent->timeMs + lineMs);
        QVERIFY2(enqMs == startMs, qPrintable(u"ENQ at %1 ms, %2 ms after the latest block; expected at %3 ms"_s
                                                  .arg(enqMs)
                                                  .arg(enqMs - lastBlock->timeMs)
                                                  .arg(startMs)));
    } else {
        QVERIFY2(enqMs - lastBlock->timeMs >= charWait + LineQuiet::GapMarginMs,
                 qPrintable(u"ENQ %1 ms after the latest block, not CharWait + %2"_s.arg(enqMs - lastBlock->timeMs)
                                .arg(LineQuiet::GapMarginMs)));
    }
}

QTEST_GUILESS_MAIN(TestUnitSession)
#include "tst_unitsession.moc"
