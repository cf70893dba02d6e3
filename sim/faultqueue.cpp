/*
 * Checks each fault before it joins the list, then hands faults out by place until their counts
 * are used up. Every method takes the lock itself, so none may call another while holding it.
 */
#include "sim/faultqueue.h"

bool FaultQueue::arm(const Fault &fault, quint8 bccMode, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const bool bccFault = fault.kind == FaultKind::BadBcc || fault.kind == FaultKind::LowerHex
                          || fault.kind == FaultKind::NoFinalCr;
    if (bccFault && fault.place != FaultPlace::DataFrame)
        return refuse(QStringLiteral("a BCC fault strikes the data frame only"));
    if (fault.count < 1)
        return refuse(QStringLiteral("a fault strikes at least once"));
    if (fault.gapMs < 0 || fault.gapMs > 10000)
        return refuse(QStringLiteral("the gap must be 0 to 10000 ms"));
    if ((fault.kind == FaultKind::LowerHex || fault.kind == FaultKind::NoFinalCr) && bccMode != 2)
        return refuse(QStringLiteral("this fault needs BCC mode 2"));
    // The checks above read only the arguments, so the lock covers just the append.
    std::lock_guard<std::mutex> lock(mutex);
    faults.append(fault);
    return true;
}

std::optional<Fault> FaultQueue::take(FaultPlace place)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < faults.size(); ++i) {
        // Faults for other places are passed over and keep their order.
        if (faults[i].place != place)
            continue;
        // Copied before the count goes down: a fault armed with count 2 is returned with 2, then
        // with 1, and is then gone.
        const Fault fault = faults[i];
        if (--faults[i].count <= 0)
            faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

void FaultQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.clear();
}

QList<Fault> FaultQueue::armed() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return faults;
}
