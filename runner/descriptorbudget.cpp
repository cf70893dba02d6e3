/*
 * Estimates the descriptors of a run from its units and options, and sets them against the
 * process's RLIMIT_NOFILE. RaiseDescriptorLimit is to run first, since DescriptorShortfall judges
 * by the limit it is handed and reads none itself; an empty text means that the run fits.
 */
#include "runner/descriptorbudget.h"

#include <sys/resource.h>

// Four simulated units with traces and reports take 3 + 2 + 1 + 2 = 8 each, so 32 + 8 * 4 = 64.
qint64 DescriptorsNeeded(const DescriptorNeeds &needs)
{
    qint64 perUnit = DescriptorsPerUnit;
    if (needs.simulated)
        perUnit += DescriptorsPerSimulatedUnit;
    if (needs.traces)
        perUnit += DescriptorsPerTrace;
    if (needs.reports)
        perUnit += DescriptorsPerReportSpill;
    return DescriptorsOfTheProgram + perUnit * needs.units;
}

DescriptorLimit RaiseDescriptorLimit()
{
    DescriptorLimit result;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        result.unlimited = true; // nothing known: nothing refused
        return result;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        // Raised in a copy, so that when setrlimit fails the limit still in force is reported, not
        // the one asked for.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    result.unlimited = limit.rlim_cur == RLIM_INFINITY;
    result.soft = result.unlimited ? 0 : qint64(limit.rlim_cur);
    result.hard = limit.rlim_max == RLIM_INFINITY ? 0 : qint64(limit.rlim_max);
    return result;
}

QString DescriptorShortfall(const DescriptorNeeds &needs, const DescriptorLimit &limit)
{
    const qint64 needed = DescriptorsNeeded(needs);
    if (limit.unlimited || needed <= limit.soft)
        return QString();
    const QString which = limit.hard > limit.soft
                              ? QStringLiteral("its soft limit, which it could not raise to the hard limit of %1").arg(limit.hard)
                              : QStringLiteral("its hard limit; ulimit -Hn as root, or LimitNOFILE= of a systemd service, "
                                               "raises it");
    return QStringLiteral("%1 units need about %2 open files, and this program may open %3 (%4)")
        .arg(needs.units)
        .arg(needed)
        .arg(limit.soft)
        .arg(which);
}
