#include "link/deviceholders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <unistd.h>

namespace {

// The lock file names that programs use for a device: LCK.. and its name in /dev.
QStringList lockNames(const QString &device, const QString &canonicalDevice)
{
    QStringList names;
    for (const QString &path : {device, canonicalDevice}) {
        if (path.isEmpty())
            continue;
        QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : QFileInfo(path).fileName();
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString lockName = QStringLiteral("LCK..") + name;
        if (!names.contains(lockName))
            names << lockName;
    }
    return names;
}

// The process id at the start of a lock file: the UUCP form (ten digits and
// a newline) and Qt's own (the id on the first line) both begin with it.
qint64 lockOwner(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray firstLine = file.readLine(64).trimmed();
    bool ok = false;
    const qint64 pid = firstLine.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

} // namespace

DeviceHolderFinder::DeviceHolderFinder(const QString &procRoot, const QStringList &lockDirs, qint64 ownPid)
    : m_procRoot(procRoot), m_lockDirs(lockDirs), m_ownPid(ownPid < 0 ? QCoreApplication::applicationPid() : ownPid)
{
}

QList<DeviceHolder> DeviceHolderFinder::holders(const QString &device) const
{
    return holders(QStringList{device}).constFirst();
}

QList<QList<DeviceHolder>> DeviceHolderFinder::holders(const QStringList &devices) const
{
    QStringList canonical;
    for (const QString &device : devices)
        canonical << QFileInfo(device).canonicalFilePath();
    const QHash<QString, QList<DeviceHolder>> open = openers(canonical);

    QList<QList<DeviceHolder>> all;
    for (qsizetype index = 0; index < devices.size(); ++index) {
        QList<DeviceHolder> found = open.value(canonical[index]);
        // A process found by its descriptors is named once, even if it also holds a lock file.
        QSet<qint64> named;
        for (const DeviceHolder &holder : found)
            named.insert(holder.pid);
        for (const DeviceHolder &holder : lockers(devices[index], canonical[index])) {
            if (!named.contains(holder.pid)) {
                named.insert(holder.pid);
                found << holder;
            }
        }
        all << found;
    }
    return all;
}

QList<DeviceHolder> DeviceHolderFinder::running(const QStringList &programs) const
{
    QList<DeviceHolder> found;
    for (qint64 pid : processIds()) {
        const QString program = programOf(pid);
        if (programs.contains(program))
            found << DeviceHolder{pid, program, QStringLiteral("%1/%2").arg(m_procRoot).arg(pid)};
    }
    return found;
}

QList<qint64> DeviceHolderFinder::processIds() const
{
    QList<qint64> pids;
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

QString DeviceHolderFinder::programOf(qint64 pid) const
{
    QFile comm(QStringLiteral("%1/%2/comm").arg(m_procRoot).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

bool DeviceHolderFinder::isRunning(qint64 pid) const
{
    return QFileInfo::exists(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid));
}

QHash<QString, QList<DeviceHolder>> DeviceHolderFinder::openers(const QStringList &canonicalDevices) const
{
    QHash<QByteArray, QString> wanted; // the descriptor's link text -> the device
    for (const QString &device : canonicalDevices)
        if (!device.isEmpty())
            wanted.insert(QFile::encodeName(device), device);
    QHash<QString, QList<DeviceHolder>> found;
    if (wanted.isEmpty())
        return found;

    // Plain readdir and readlink: this runs at every listing of the ports,
    // over every descriptor of every process.
    for (qint64 pid : processIds()) {
        if (pid == m_ownPid)
            continue;
        // Another user's descriptors stay hidden unless this is root; those are not listed.
        const QByteArray fdDir = QFile::encodeName(QStringLiteral("%1/%2/fd").arg(m_procRoot).arg(pid));
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir)
            continue;
        QSet<QString> seen;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray link = fdDir + '/' + entry->d_name;
            char target[PATH_MAX];
            const ssize_t length = ::readlink(link.constData(), target, sizeof target);
            if (length <= 0)
                continue;
            const auto device = wanted.constFind(QByteArray(target, int(length)));
            if (device == wanted.constEnd() || seen.contains(*device))
                continue;
            seen.insert(*device);
            found[*device] << DeviceHolder{pid, programOf(pid), QFile::decodeName(link)};
        }
        ::closedir(dir);
    }
    return found;
}

QList<DeviceHolder> DeviceHolderFinder::lockers(const QString &device, const QString &canonicalDevice) const
{
    QList<DeviceHolder> found;
    QSet<QString> seenFiles; // /var/lock is mostly a link to /run/lock
    for (const QString &dir : m_lockDirs) {
        for (const QString &name : lockNames(device, canonicalDevice)) {
            const QString path = dir + QLatin1Char('/') + name;
            const QFileInfo info(path);
            if (!info.exists() || seenFiles.contains(info.canonicalFilePath()))
                continue;
            seenFiles.insert(info.canonicalFilePath());
            const qint64 pid = lockOwner(path);
            // A lock left by a program that ended holds nothing; its opener clears it.
            if (pid == 0 || pid == m_ownPid || !isRunning(pid))
                continue;
            found << DeviceHolder{pid, programOf(pid), path};
        }
    }
    return found;
}
