#pragma once

// The faults armed on a simulated unit, in the order they were armed. The
// unit's protocol takes them at their places from its own thread while callers
// arm and clear them from theirs; the queue has a lock of its own.

#include "sim/fault.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

class FaultQueue {
public:
    // Arms a fault for a unit in the given BCC mode; false, with the reason,
    // for one that cannot strike (a BCC fault anywhere but the data frame, a
    // mode 2 fault in mode 1, a count below 1, a gap out of 0..10000 ms).
    bool arm(const Fault &fault, quint8 bccMode, QString *reason = nullptr);
    // The first fault armed for the place, counted once; spent faults go.
    std::optional<Fault> take(FaultPlace place);
    void clear();
    QList<Fault> armed() const;

private:
    mutable std::mutex mutex;
    QList<Fault> faults;
};
