#pragma once

// A scratch folder of the test's own in which paths of every kind are made:
// device nodes (mknod), FIFOs, symbolic links, and a small tmpfs that fills
// up, standing in for a full disk. Never the system's own nodes. Device nodes
// and mounts need root (as CI runs); without it those calls return false and
// the test skips. What was mounted is unmounted, then the folder removed,
// when the object goes.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class ScratchNodes {
public:
    ScratchNodes() = default;
    ~ScratchNodes();

    ScratchNodes(const ScratchNodes &) = delete;
    ScratchNodes &operator=(const ScratchNodes &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // A node of type (S_IFCHR, S_IFBLK) with the device numbers, mode 0666.
    bool makeDevice(const QString &name, mode_t type, int major, int minor);
    // A FIFO, mode 0600.
    bool makeFifo(const QString &name);
    // name as a symbolic link to target (which need not exist).
    bool makeLink(const QString &target, const QString &name);
    // An empty tmpfs of kib KiB on the folder name, made here; its path, or an
    // empty string when it cannot be mounted.
    QString mountDisk(const QString &name, int kib);

private:
    QTemporaryDir m_dir;
    QStringList m_mounts;
};

// The type of what is at path (S_IFREG, S_IFLNK, ...), not following a link;
// 0 when nothing is there.
mode_t nodeTypeOf(const QString &path);
