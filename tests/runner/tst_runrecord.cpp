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
        TraceRecord event;
        event.direction = TraceRecord::Direction::Received;
        // As a serial read returns it: six bytes in a 64 KiB buffer.
        event.bytes.reserve(64 * 1024);
        event.bytes.append("\x02" "DA\x03", 4);
        record.records.append(event);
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
    void stepTimesStayBounded();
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
    // A burn-in keeps its first failures and its latest: the last kept is
    // the run's last failure, and the first of the latest follows a gap.
    if (failEvery > 0) {
        QCOMPARE(unit.steps.last().ordinal, qint64(100000));
        QCOMPARE(unit.latestFrom, qsizetype(UnitRecord::ListedSteps + UnitRecord::KeptFailures / 2));
        QCOMPARE(unit.steps.at(unit.latestFrom).ordinal, qint64(100000 - (UnitRecord::KeptFailures / 2 - 1) * failEvery));
    }

    // A failure past the first steps keeps the blocks the reports quote, each
    // in a buffer of its own size.
    const StepRecord &last = unit.steps.last();
    QCOMPARE(last.records.size(), failEvery > 0 ? 8 : 20);
    for (const TraceRecord &event : last.records)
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

void TestRunRecord::stepTimesStayBounded()
{
    // Two steps of a loop over 100,000 rounds: runs, failures, the slowest
    // and the median, from counts of times to three significant digits.
    StepStats stats;
    for (qint64 n = 1; n <= 100000; ++n) {
        stats.add(u"2.1"_s, u"Write"_s, 250 + n % 3, false);              // 250, 251, 252 ms
        stats.add(u"2.2"_s, u"Read"_s, n % 10 == 0 ? 1999 : 1234, n % 10 == 0);
    }
    QCOMPARE(stats.steps().size(), 2);
    const StepTimes &write = stats.steps().at(0);
    QCOMPARE(write.place, u"2.1"_s);
    QCOMPARE(write.runs, qint64(100000));
    QCOMPARE(write.failures, qint64(0));
    QCOMPARE(write.slowestMs, qint64(252));
    QCOMPARE(write.medianMs(), qint64(251));
    const StepTimes &read = stats.steps().at(1);
    QCOMPARE(read.failures, qint64(10000));
    QCOMPARE(read.slowestMs, qint64(1999));
    QCOMPARE(read.medianMs(), qint64(1230));
    QCOMPARE(read.rounded.size(), 2); // 1230 and 2000: the memory does not grow with the rounds

    StepStats other;
    other.add(u"2.2"_s, u"Read"_s, 5000, true);
    stats.merge(other);
    QCOMPARE(stats.steps().at(1).runs, qint64(100001));
    QCOMPARE(stats.steps().at(1).slowestMs, qint64(5000));
}

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
