// A unit's session in virtual time, against the simulated unit's protocol on
// a virtual line: what a step does with time (its limit) holds on the
// session's own clock, to the millisecond, and a run of any length takes no
// real time. The same steps over a pty are in tst_runner_line.

#include "runner/runrecord.h"
#include "runner/sequenceparser.h"
#include "runner/unitsession.h"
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
};

// The sequence on one simulated unit ("sim-1") at 9600,e,7,1, in virtual time.
VirtualRun runVirtual(const QByteArray &yaml)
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
    UnitSession session(0, target, sequence.steps, run.record, cancelled, nullptr, UnitSessionHooks(),
                        UnitSessionLine{&line, &clock, &pass});
    session.run();
    run.endMs = clock.nowMs();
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
    if (firstMs >= 0)
        QCOMPARE(run.record.steps.at(0).durationMs, firstMs);
    for (const StepRecord &step : run.record.steps) {
        if (step.outcome == OutcomeKind::Timeout)
            QCOMPARE(step.note, u"the step's time limit of %1 ms ran out"_s.arg(firstMs));
    }
}

QTEST_GUILESS_MAIN(TestUnitSession)
#include "tst_unitsession.moc"
