#include "engine/qteventpass.h"

#include "engine/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <limits>

QtEventPass::QtEventPass(const Clock &clock) : m_clock(clock) {}

void QtEventPass::runOnePass(qint64 deadlineMs)
{
    const qint64 left = deadlineMs - m_clock.nowMs();
    if (left <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // processEvents(flags, maxtime) would drop WaitForMoreEvents, so a timer
    // bounds the sleep instead. Pending events are handled without sleeping;
    // the timer dies with this pass, whether it fired or not.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
