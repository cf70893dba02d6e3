#include "engine/qteventpass.h"

#include "engine/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <limits>

QtEventPass::QtEventPass(const Clock &clock) : m_clock(clock) {}

void QtEventPass::runOnePassUntilNs(qint64 deadlineNs)
{
    const qint64 leftNs = deadlineNs - m_clock.nowNs();
    if (leftNs <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // processEvents(flags, maxtime) would drop WaitForMoreEvents, so a timer
    // bounds the sleep instead. Pending events are handled without sleeping;
    // the timer dies with this pass, whether it fired or not.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds, rounded up: a pass that wakes a little late costs
    // nothing, the wait's own test of the clock decides when it ends.
    const qint64 leftMs = (leftNs + Clock::NsPerMs - 1) / Clock::NsPerMs;
    wakeUp.start(int(qMin<qint64>(leftMs, std::numeric_limits<int>::max())));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
