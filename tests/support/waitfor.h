#pragma once

// Waits until the condition holds or boundMs passes, handling events, and
// says whether it holds. Unlike QTRY_COMPARE, a miss costs the bound and no
// more (QTRY waits twice as long again to tell how late it would have been).
// Compare after it, so that a miss shows what came instead.

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

inline bool waitFor(const std::function<bool()> &condition, int boundMs)
{
    const QDeadlineTimer bound(boundMs);
    while (!condition()) {
        if (bound.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}
