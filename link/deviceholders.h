#pragma once

// Who holds a serial device, as far as this user may find out: the processes
// that have it open (their descriptors under /proc) and the programs that a
// lock file in /var/lock or /run/lock names. Also which of the programs that
// take serial adapters of their own accord (ModemManager, brltty) are running.
// The folders are given so that tests can lay out a /proc of their own.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct DeviceHolder {
    qint64 pid = 0;
    QString program;  // its name from /proc/PID/comm; empty when it cannot be read
    QString evidence; // where it was found: "/proc/612/fd/7", "/run/lock/LCK..ttyUSB0"

    bool operator==(const DeviceHolder &other) const
    {
        return pid == other.pid && program == other.program && evidence == other.evidence;
    }
};

class DeviceHolderFinder {
public:
    explicit DeviceHolderFinder(const QString &procRoot = QStringLiteral("/proc"),
                                const QStringList &lockDirs = {QStringLiteral("/var/lock"),
                                                               QStringLiteral("/run/lock")},
                                qint64 ownPid = -1);

    // The other processes that have the device open or have locked it, each
    // once. This process is left out: it may be the one that is probing.
    QList<DeviceHolder> holders(const QString &device) const;
    // The same for several devices at once, in their order, with one pass over /proc.
    QList<QList<DeviceHolder>> holders(const QStringList &devices) const;

    // The running processes whose name is one of programs.
    QList<DeviceHolder> running(const QStringList &programs) const;

private:
    QList<qint64> processIds() const;
    QString programOf(qint64 pid) const;
    bool isRunning(qint64 pid) const;
    // The openers of each canonical device path, by that path.
    QHash<QString, QList<DeviceHolder>> openers(const QStringList &canonicalDevices) const;
    QList<DeviceHolder> lockers(const QString &device, const QString &canonicalDevice) const;

    QString m_procRoot;
    QStringList m_lockDirs;
    qint64 m_ownPid;
};
