// The production event pass and clock on the real event loop. Only bounds that
// a slow machine cannot break are checked: a pass never returns before its
// deadline unless an event came, and a pending event is handled without
// sleeping out a deadline far beyond any machine's delay.

#include "engine/clock.h"
#include "tests/support/enginerig.h"
#include "engine/qteventpass.h"

#include <QtTest>

#include <QTimer>

namespace {

// A deadline no loaded machine could need to reach.
constexpr qint64 farAwayMs = 60000;

} // namespace

class TestQtEventPass : public QObject {
    Q_OBJECT

private slots:
    void pendingEventReturnsAtOnce_data();
    void pendingEventReturnsAtOnce();
    void idlePassSleepsUntilTheDeadline();
    void pastDeadlineStillHandlesEvents();
    void waitWithTheRealLoop();
    void nestedWaits();
};

void TestQtEventPass::pendingEventReturnsAtOnce_data()
{
    QTest::addColumn<bool>("posted"); // else a timer that fires soon

    QTest::newRow("posted before the pass") << true;
    QTest::newRow("arriving during the pass") << false;
}

void TestQtEventPass::pendingEventReturnsAtOnce()
{
    QFETCH(bool, posted);

    SteadyClock clock;
    QtEventPass pass(clock);
    bool handled = false;
    QObject context;
    if (posted)
        QMetaObject::invokeMethod(&context, [&] { handled = true; }, Qt::QueuedConnection);
    else
        QTimer::singleShot(20, &context, [&] { handled = true; });

    const qint64 start = clock.nowMs();
    while (!handled && clock.nowMs() - start < farAwayMs)
        pass.runOnePass(start + farAwayMs);

    QVERIFY(handled);
    QVERIFY(clock.nowMs() - start < farAwayMs);
}

void TestQtEventPass::idlePassSleepsUntilTheDeadline()
{
    SteadyClock clock;
    QtEventPass pass(clock);
    QCoreApplication::processEvents(); // nothing pending from before

    // Each pass may end early on a stray event, but the loop never ends early.
    const qint64 deadline = clock.nowMs() + 50;
    int passes = 0;
    while (clock.nowMs() < deadline) {
        pass.runOnePass(deadline);
        ++passes;
    }
    QVERIFY(clock.nowMs() >= deadline);
    // It slept instead of spinning: a busy loop takes a pass per microsecond.
    QVERIFY2(passes < 1000, qPrintable(QString::number(passes)));
}

void TestQtEventPass::pastDeadlineStillHandlesEvents()
{
    SteadyClock clock;
    QtEventPass pass(clock);
    bool handled = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&] { handled = true; }, Qt::QueuedConnection);
    pass.runOnePass(clock.nowMs() - 1);
    QVERIFY(handled);
}

// The engine's Wait on the real loop: it lasts at least its length and lets
// events run meanwhile.
void TestQtEventPass::waitWithTheRealLoop()
{
    EngineRig rig; // for the line, monitor, window and reporter
    SteadyClock clock;
    QtEventPass pass(clock);
    Engine engine(rig.line, clock, pass);

    bool ran = false;
    QObject context;
    QTimer::singleShot(10, &context, [&] { ran = true; });
    const qint64 start = clock.nowMs();
    engine.Wait(40);
    QVERIFY(clock.nowMs() - start >= 40);
    QVERIFY(ran);
}

// A wait inside a handler that runs inside another wait, as the receive
// handler's wait runs inside ReceiveWait: events still reach the inner one,
// and the outer one goes on to its own end afterwards.
void TestQtEventPass::nestedWaits()
{
    EngineRig rig;
    SteadyClock clock;
    QtEventPass pass(clock);
    Engine engine(rig.line, clock, pass);

    QObject context;
    bool innerEvent = false;
    qint64 innerEnd = -1;
    const qint64 start = clock.nowMs();
    QTimer::singleShot(5, &context, [&] {
        QTimer::singleShot(10, &context, [&] { innerEvent = true; });
        engine.Wait(30);
        innerEnd = clock.nowMs();
    });
    engine.Wait(60);

    QVERIFY(innerEvent);
    QVERIFY(innerEnd >= start + 35);
    QVERIFY(clock.nowMs() >= start + 60);
}

QTEST_GUILESS_MAIN(TestQtEventPass)
#include "tst_qteventpass.moc"
