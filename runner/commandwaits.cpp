#include "runner/commandwaits.h"

#include "engine/clock.h"
#include "engine/eventpass.h"
#include "runner/linequiet.h"
#include "session/portsession.h"

void WaitForLineQuiet(const LineQuiet &quiet, Clock &clock, EventPass &pass, qint64 pauseMs,
                      const std::function<bool()> &stop)
{
    const qint64 pauseEnd = clock.nowMs() + pauseMs;
    // A unit that never falls quiet does not hold the command up for ever.
    const qint64 latest = pauseEnd + QuietWaitMaxMs;
    while (!stop()) {
        const qint64 startAt = qMin(qMax(pauseEnd, quiet.earliestStartMs()), latest);
        if (clock.nowMs() >= startAt)
            return;
        pass.runOnePass(startAt);
    }
}

void WaitForExchangeRoad(PortSession &session, Clock &clock, EventPass &pass, const std::function<bool()> &done,
                         const std::function<qint64()> &lastEventMs)
{
    // Each block must come within ResponseWait of the one before (and CharWait
    // more, for its end to be seen).
    const int responseWaitMs = session.settings().ResponseWait;
    const qint64 roadWaitMs = responseWaitMs + session.engine().charWait();
    while (!done()) {
        const qint64 deadline = lastEventMs() + roadWaitMs;
        if (clock.nowMs() >= deadline) {
            session.endExchangeRoad(responseWaitMs);
            return;
        }
        pass.runOnePass(deadline);
    }
}
