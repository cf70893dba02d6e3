#include "bench/processstats.h"

#include <QByteArray>
#include <QDir>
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

int entriesOf(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

qint64 usageNs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKb(const char *field)
{
    // A /proc file has no size until it is read: read it to its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.readAll();
    const QByteArray key = QByteArray("\n") + field + ':';
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype end = text.indexOf('\n', at + 1);
    const QByteArray value = text.mid(at + key.size(), end < 0 ? -1 : end - at - key.size()).trimmed(); // "1234 kB"
    bool ok = false;
    const qint64 kb = value.left(value.indexOf(' ')).toLongLong(&ok);
    return ok ? kb : -1;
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
    return statusKb("VmRSS");
}

qint64 peakResidentKb()
{
    return statusKb("VmHWM");
}

int threadCount()
{
    return entriesOf(QStringLiteral("/proc/self/task"));
}

int openDescriptors()
{
    return entriesOf(QStringLiteral("/proc/self/fd"));
}

Reading readNow()
{
    return Reading{residentKb(), threadCount(), openDescriptors()};
}

} // namespace ProcessStats
