/*
 * Makes nodes, links and mounts by name inside the scratch folder, giving failure as false or an
 * empty string. The destructor detaches the recorded mounts first; m_dir, destroyed after its
 * body, then removes the folder.
 */
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

ScratchNodes::~ScratchNodes()
{
    // Detached, so that a file still open in the disk does not keep the
    // folder from going.
    for (const QString &mount : m_mounts)
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
}

bool ScratchNodes::makeDevice(const QString &name, mode_t type, int major, int minor)
{
    // The process umask still applies to the permission bits: 022 leaves 0644.
    return ::mknod(QFile::encodeName(filePath(name)).constData(), type | 0666,
                   makedev(unsigned(major), unsigned(minor)))
           == 0;
}

bool ScratchNodes::makeFifo(const QString &name)
{
    return ::mkfifo(QFile::encodeName(filePath(name)).constData(), 0600) == 0;
}

bool ScratchNodes::makeLink(const QString &target, const QString &name)
{
    return QFile::link(target, filePath(name));
}

QString ScratchNodes::mountDisk(const QString &name, int kib)
{
    const QString disk = filePath(name);
    if (!QDir().mkpath(disk))
        return QString();
    const QByteArray size = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, size.constData()) != 0)
        return QString();
    // Recorded only once mounted, so the destructor unmounts nothing else.
    m_mounts << disk;
    return disk;
}

mode_t nodeTypeOf(const QString &path)
{
    struct stat status {};
    // The mask strips the permission bits, so the result compares directly with S_IFIFO and the
    // like. Any lstat failure gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}
