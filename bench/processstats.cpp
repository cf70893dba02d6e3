#include "processstats.h"

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>
#include <time.h>

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 usageNs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

} // namespace

namespace ProcessStats {

qint64 monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

qint64 threadCpuNs()
{
    // RUSAGE_THREAD counts this thread only: the simulated unit's thread and
    // Qt's helper threads stay out.
    return usageNs(RUSAGE_THREAD);
}

qint64 processCpuNs()
{
    return usageNs(RUSAGE_SELF);
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The file is small and generated on read: readLine until VmRSS.
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("VmRSS:")) {
            const QByteArray value = line.mid(6).trimmed(); // "1234 kB"
            bool ok = false;
            const qint64 kb = value.left(value.indexOf(' ')).toLongLong(&ok);
            return ok ? kb : -1;
        }
    }
    return -1;
}

} // namespace ProcessStats
