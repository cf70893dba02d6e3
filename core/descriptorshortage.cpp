#include "core/descriptorshortage.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

bool IsDescriptorShortage(int error)
{
    return error == EMFILE || error == ENFILE;
}

QString DescriptorShortageText(int error)
{
    if (error == ENFILE)
        return QStringLiteral("too many open files on this system (ENFILE: the system's table of open files is full)");
    if (error != EMFILE)
        return QString();
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QStringLiteral("too many open files in this program (EMFILE: its limit of %1 descriptors is reached; "
                              "ulimit -n raises it)")
            .arg(qulonglong(limit.rlim_cur));
#endif
    return QStringLiteral("too many open files in this program (EMFILE: its limit of descriptors is reached)");
}
