// What a unit's record keeps over a long run: counts of every step, every
// step while the run is short, then only failures up to a bound, and of each
// kept block its own bytes, so that the record's size does not grow with the
// steps run.

#include "runner/runrecord.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

StepRecord step(StepRecord::Status status, qint64 ordinal)
{
    StepRecord record;
    record.status = status;
    record.ran = true;
    record.ordinal = ordinal;
    record.title = u"1 Read (%1/100000)"_s.arg(ordinal);
    for (int i = 0; i < 20; ++i) {
        LineEvent event;
        event.kind = LineEvent::Kind::Received;
        // As a serial read returns it: six bytes in a 64 KiB buffer.
        event.bytes.reserve(64 * 1024);
        event.bytes.append("\x02" "DA\x03", 4);
        record.events.append(event);
    }
    return record;
}

} // namespace

class TestRunRecord : public QObject {
    Q_OBJECT

private slots:
    void longRunKeepsABoundedList_data();
    void longRunKeepsABoundedList();
    void restIsOneRecord();
};

void TestRunRecord::longRunKeepsABoundedList_data()
{
    QTest::addColumn<int>("failEvery"); // 0: none fails
    QTest::addColumn<int>("listed");
    QTest::addColumn<qint64>("unlistedPassed");
    QTest::addColumn<qint64>("unlistedFailed");
    QTest::newRow("every step passes: the first 50 listed") << 0 << 50 << qint64(99950) << qint64(0);
    QTest::newRow("one in ten fails: 50 listed and 100 failures")
        << 10 << 150 << qint64(89955) << qint64(9895);
}

void TestRunRecord::longRunKeepsABoundedList()
{
    QFETCH(int, failEvery);
    UnitRecord unit;
    for (qint64 n = 1; n <= 100000; ++n) {
        const bool fails = failEvery > 0 && n % failEvery == 0;
        unit.add(step(fails ? StepRecord::Status::Failed : StepRecord::Status::Passed, n));
    }
    QCOMPARE(unit.passedSteps + unit.failedSteps, qint64(100000));
    QCOMPARE(unit.failedSteps, qint64(failEvery > 0 ? 100000 / failEvery : 0));
    QCOMPARE(unit.testcases, qint64(100000));
    QTEST(int(unit.steps.size()), "listed");
    QTEST(unit.unlistedPassed, "unlistedPassed");
    QTEST(unit.unlistedFailed, "unlistedFailed");

    // A failure past the first steps keeps the blocks the reports quote, each
    // in a buffer of its own size.
    const StepRecord &last = unit.steps.last();
    QCOMPARE(last.events.size(), failEvery > 0 ? 8 : 20);
    for (const LineEvent &event : last.events)
        QVERIFY2(event.bytes.capacity() < 64, qPrintable(QString::number(event.bytes.capacity())));
}

void TestRunRecord::restIsOneRecord()
{
    UnitRecord unit;
    unit.add(step(StepRecord::Status::Passed, 1));
    StepRecord rest;
    rest.kind = StepRecord::Kind::NotRun;
    rest.status = StepRecord::Status::Skipped;
    rest.count = Q_INT64_C(999999999999999);
    unit.add(rest);
    QCOMPARE(unit.skippedSteps, Q_INT64_C(999999999999999));
    QCOMPARE(unit.skippedCases, qint64(1));
    QCOMPARE(unit.testcases, qint64(2));
    QCOMPARE(unit.steps.size(), 2);
    QVERIFY(!unit.passed());
    QVERIFY(!unit.rigProblem());
}

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
