#include "core/outputfile.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// What the name is now in its folder, and so how it is written.
enum class PathKind {
    Missing, // nothing there: created
    Regular, // a regular file: replaced (whole files) or refused (streams)
    Stream,  // a device that may be written in place, or a FIFO
    Refused, // anything else; the reason says what it is
};

// Links followed in one path at most, as the kernel counts them.
constexpr int MaxLinks = 40;

QString systemReason(int error)
{
    return qt_error_string(error);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString decoded(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The path split at its last slash: the folder as the path gives it and the
// file's name.
struct SplitPath {
    QByteArray folder;
    QByteArray name;
};

SplitPath splitPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// The parts between the slashes, without the empty ones and ".".
QList<QByteArray> partsOf(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    return parts;
}

QString joined(const QString &folder, const QByteArray &part)
{
    if (folder.isEmpty())
        return decoded(part);
    return folder.endsWith(QLatin1Char('/')) ? folder + decoded(part) : folder + QLatin1Char('/') + decoded(part);
}

QString linkTarget(int folder, const QByteArray &name)
{
    char target[4096];
    const ssize_t size = ::readlinkat(folder, name.constData(), target, sizeof target);
    return size > 0 ? decoded(QByteArray(target, int(size))) : QStringLiteral("somewhere");
}

QString symlinkReason(int folder, const QByteArray &name)
{
    return QStringLiteral("it is a symbolic link to %1: name the file itself").arg(linkTarget(folder, name));
}

// Whether the kernel's protected_symlinks rule lets a link be followed: in a
// folder that is sticky and that all may write to, only a link of the
// caller, of root or of the folder's owner.
bool mayFollow(const struct stat &link, const struct stat &folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

// Opens the folder that folderPath names, a part at a time, following links
// only as mayFollow() allows; with makeMissing a folder that is not there is
// made (mkdir -p). Returns an O_PATH descriptor of it, or -1 with the reason
// (which names the folder that failed). Each part is opened with O_NOFOLLOW
// once it was seen to be a folder: one swapped for a link between the look
// and the open is not followed.
int openFolder(const QByteArray &folderPath, bool makeMissing, OutputSystem &system, QString *reason)
{
    const bool absolute = folderPath.startsWith('/');
    Descriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        *reason = systemReason(errno);
        return -1;
    }
    QList<QByteArray> pending = partsOf(folderPath);
    QString shown = absolute ? QStringLiteral("/") : QString();
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        const QString here = joined(shown, part);
        struct stat status {};
        if (::fstatat(folder.get(), part.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && makeMissing && system.mkdirAt(folder.get(), part.constData(), 0777) != 0
                && errno != EEXIST) {
                *reason = QStringLiteral("%1: %2").arg(here, systemReason(errno));
                return -1;
            }
            if (error == ENOENT && makeMissing) {
                pending.prepend(part); // look at what was made
                continue;
            }
            if (error == ENOENT)
                *reason = QStringLiteral("the folder %1 does not exist").arg(here);
            else if (error == ENOTDIR)
                *reason = QStringLiteral("%1 is not a folder").arg(shown);
            else
                *reason = QStringLiteral("%1: %2").arg(here, systemReason(error));
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            struct stat folderStatus {};
            if (::fstat(folder.get(), &folderStatus) != 0) {
                *reason = systemReason(errno);
                return -1;
            }
            if (!mayFollow(status, folderStatus)) {
                *reason = QStringLiteral("%1 is a symbolic link of user %2 in %3, a folder that all may write to: "
                                         "it is not followed (name the folder it points to)")
                              .arg(here)
                              .arg(status.st_uid)
                              .arg(shown.isEmpty() ? QStringLiteral(".") : shown);
                return -1;
            }
            if (++links > MaxLinks) {
                *reason = QStringLiteral("%1: %2").arg(here, systemReason(ELOOP));
                return -1;
            }
            char target[4096];
            const ssize_t size = ::readlinkat(folder.get(), part.constData(), target, sizeof target);
            if (size <= 0 || size == ssize_t(sizeof target)) {
                *reason = QStringLiteral("%1: %2").arg(here, systemReason(size < 0 ? errno : ENAMETOOLONG));
                return -1;
            }
            const QByteArray targetPath(target, int(size));
            if (targetPath.startsWith('/')) {
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                shown = QStringLiteral("/");
            }
            pending = partsOf(targetPath) + pending;
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            *reason = QStringLiteral("%1 is a file, not a folder").arg(here);
            return -1;
        }
        const int next = ::openat(folder.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            *reason = errno == ELOOP || errno == ENOTDIR
                ? QStringLiteral("%1 changed while it was being opened").arg(here)
                : QStringLiteral("%1: %2").arg(here, systemReason(errno));
            return -1;
        }
        folder.reset(next);
        shown = here;
    }
    return folder.release();
}

// Why a new file cannot be made in the folder, or empty when it can.
QString folderProblem(int folder)
{
    if (::faccessat(folder, ".", W_OK | X_OK, 0) != 0)
        return systemReason(errno);
    return QString();
}

// The descriptor of the program's own stream that the path names
// (/dev/stdout, /dev/fd/2, ...), or -1 for any other path.
int standardStreamOf(const QString &path)
{
    static const char *const names[][2] = {
        {"/dev/stdout", "/dev/stderr"},
        {"/dev/fd/1", "/dev/fd/2"},
        {"/proc/self/fd/1", "/proc/self/fd/2"},
    };
    const QByteArray bytes = encoded(path);
    for (const auto &pair : names) {
        if (bytes == pair[0])
            return STDOUT_FILENO;
        if (bytes == pair[1])
            return STDERR_FILENO;
    }
    return -1;
}

// Whether a character device is one that a report may go to: the null, zero
// and full devices and this program's own terminal. Empty when it is;
// otherwise the reason.
QString deviceProblem(const struct stat &status)
{
    const unsigned int major = ::major(status.st_rdev);
    const unsigned int minor = ::minor(status.st_rdev);
    if (major == 1 && (minor == 3 || minor == 5 || minor == 7))
        return QString();
    if (status.st_rdev == ::makedev(5, 0)) // /dev/tty: the terminal of this process, whichever it is
        return QString();
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat own {};
        if (::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == status.st_rdev && ::isatty(fd))
            return QString();
    }
    return QStringLiteral("it is a device (%1:%2), not a file: of the devices only /dev/null, /dev/zero, "
                          "/dev/full and this program's own terminal are written")
        .arg(major)
        .arg(minor);
}

PathKind classifyStatus(const struct stat &status, QString *reason)
{
    const mode_t mode = status.st_mode;
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISFIFO(mode))
        return PathKind::Stream;
    if (S_ISCHR(mode)) {
        *reason = deviceProblem(status);
        return reason->isEmpty() ? PathKind::Stream : PathKind::Refused;
    }
    if (S_ISDIR(mode))
        *reason = QStringLiteral("it is a folder, not a file");
    else if (S_ISBLK(mode))
        *reason = QStringLiteral("it is a block device");
    else if (S_ISSOCK(mode))
        *reason = QStringLiteral("it is a socket");
    else
        *reason = QStringLiteral("it is not a file");
    return PathKind::Refused;
}

// What name is in folder. A missing name whose folder takes no new file is
// refused here already.
PathKind classify(int folder, const QByteArray &name, struct stat *status, QString *reason)
{
    if (::fstatat(folder, name.constData(), status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            *reason = folderProblem(folder);
            return reason->isEmpty() ? PathKind::Missing : PathKind::Refused;
        }
        *reason = systemReason(errno);
        return PathKind::Refused;
    }
    if (S_ISLNK(status->st_mode)) {
        *reason = symlinkReason(folder, name);
        return PathKind::Refused;
    }
    return classifyStatus(*status, reason);
}

// The folder and the name of path, checked as far as the name itself.
bool resolve(const QString &path, Descriptor *folder, QByteArray *name, OutputSystem &system, QString *reason)
{
    if (path.isEmpty()) {
        *reason = QStringLiteral("no file is named");
        return false;
    }
    const SplitPath split = splitPath(encoded(path));
    if (split.name.isEmpty() || split.name == "." || split.name == "..") {
        *reason = QStringLiteral("it is a folder, not a file");
        return false;
    }
    folder->reset(openFolder(split.folder, false, system, reason));
    *name = split.name;
    return folder->get() >= 0;
}

// The whole of data to fd, through interrupted and partial writes. False with
// errno set when the system takes no more.
bool writeAll(OutputSystem &system, int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = system.write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A FIFO whose reader has gone raises SIGPIPE, which would end the program:
// the write runs with the signal blocked on this thread and a SIGPIPE it
// raised is taken back, so the failure is an EPIPE like any other.
bool writeAllToPipe(OutputSystem &system, int fd, const char *data, qsizetype size)
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const bool written = writeAll(system, fd, data, size);
    const int writeError = errno;
    if (!written && writeError == EPIPE && !wasPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

QString writeReason(int error)
{
    if (error == EPIPE)
        return QStringLiteral("the program reading the FIFO stopped reading (%1)").arg(systemReason(error));
    return systemReason(error);
}

bool sameNode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Opens the device or FIFO that classify() saw to write in place. A FIFO with
// no reader fails at once (ENXIO) instead of waiting in open for one; the
// descriptor is then made blocking, so that each write waits for a reader
// that has fallen behind instead of failing with EAGAIN.
int openStream(OutputSystem &system, int folder, const QByteArray &name, const struct stat &seen, QString *reason)
{
    const int fd = system.openAt(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(seen.st_mode))
            *reason = QStringLiteral("it is a FIFO and no program is reading it");
        else if (errno == ELOOP)
            *reason = symlinkReason(folder, name);
        else
            *reason = systemReason(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !sameNode(status, seen) || status.st_rdev != seen.st_rdev) {
        system.close(fd);
        *reason = QStringLiteral("it changed while it was being opened");
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || system.setStatusFlags(fd, flags & ~O_NONBLOCK) != 0) {
        *reason = systemReason(errno);
        system.close(fd);
        return -1;
    }
    return fd;
}

// Copies the extended attributes of the replaced file (its access control
// list among them) to the replacement. File capabilities are left behind, as
// the setuid bits are. An attribute the folder's file system or the caller
// may not set is passed over, except the access control list: a replacement
// without it could be open to more users than the file it replaces.
bool copyAttributes(OutputSystem &system, int from, int to, QString *reason)
{
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return true;
    QByteArray names(size, '\0');
    const ssize_t listed = ::flistxattr(from, names.data(), size_t(names.size()));
    if (listed <= 0)
        return true;
    names.truncate(listed);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty() || name == "security.capability")
            continue;
        const ssize_t valueSize = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (valueSize < 0)
            continue;
        QByteArray value(valueSize, '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        value.truncate(got);
        if (system.fsetxattr(to, name.constData(), value.constData(), size_t(value.size())) == 0)
            continue;
        if (name == "system.posix_acl_access") {
            *reason = QStringLiteral("its access control list cannot be kept: %1").arg(systemReason(errno));
            return false;
        }
    }
    return true;
}

// Gives the replacement what the replaced file had: its owner (root only; a
// user other than root keeps its own, as fchown fails for it), its mode
// without setuid and setgid, its access control list and its extended
// attributes. The owner goes first: a change of owner clears setuid bits and
// would leave the mode set before it changed.
bool takeOverAttributes(OutputSystem &system, int fd, int folder, const QByteArray &name, const struct stat &replaced,
                        QString *reason)
{
    if (system.fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        // not ours to give away
    }
    if (system.fchmod(fd, replaced.st_mode & 01777) != 0) {
        *reason = QStringLiteral("its mode cannot be kept: %1").arg(systemReason(errno));
        return false;
    }
    Descriptor old(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (old.get() < 0 || ::fstat(old.get(), &status) != 0 || !sameNode(status, replaced))
        return true; // not readable to us: there is nothing we could copy
    return copyAttributes(system, old.get(), fd, reason);
}

// A new file beside name in folder, with what the one it replaces had.
// Returns its descriptor and name, or -1 with the reason.
int createBeside(OutputSystem &system, int folder, const QByteArray &name, bool replacing, const struct stat &replaced,
                 QByteArray *tempName, QString *reason)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = system.openAt(folder, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     replacing ? (replaced.st_mode & 0777) : 0666);
        if (fd >= 0) {
            if (replacing && !takeOverAttributes(system, fd, folder, name, replaced, reason)) {
                system.close(fd);
                system.unlinkAt(folder, candidate.constData());
                return -1;
            }
            *tempName = candidate;
            return fd;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
            *reason = systemReason(errno);
        else if (replacing)
            // /proc, /sys and the like: the folder exists but takes no new
            // file, so the file in it is not one to replace.
            *reason = QStringLiteral("it cannot be replaced: its folder takes no new files");
        else
            *reason = systemReason(errno);
        return -1;
    }
    *reason = QStringLiteral("no free name for a temporary file beside it");
    return -1;
}

// Makes a rename in folder last: a crash after it keeps the new name.
bool syncFolder(OutputSystem &system, int folder, QString *reason)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder we may write in but not read: the rename stands
    const bool synced = system.fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!synced)
        *reason = systemReason(errno);
    ::close(fd);
    return synced;
}

} // namespace

bool WriteOutputFile(const QString &path, const QByteArray &contents, QString *reason, OutputSystem &system)
{
    OutputStream file(system);
    if (file.open(path, OutputStream::Existing::ReplaceAtClose) && file.write(contents) && file.close())
        return true;
    *reason = file.errorString();
    return false;
}

bool CheckOutputFile(const QString &path, QString *reason)
{
    if (const int standard = standardStreamOf(path); standard >= 0) {
        struct stat status {};
        if (::fstat(standard, &status) != 0) {
            *reason = systemReason(errno);
            return false;
        }
        if (!S_ISCHR(status.st_mode))
            return true;
        *reason = deviceProblem(status);
        return reason->isEmpty();
    }
    Descriptor folder;
    QByteArray name;
    if (!resolve(path, &folder, &name, OutputSystem::real(), reason))
        return false;
    struct stat status {};
    switch (classify(folder.get(), name, &status, reason)) {
    case PathKind::Missing:
    case PathKind::Stream:
        return true;
    case PathKind::Regular:
        if (::faccessat(folder.get(), name.constData(), W_OK, 0) != 0) {
            *reason = systemReason(errno);
            return false;
        }
        *reason = folderProblem(folder.get());
        return reason->isEmpty();
    case PathKind::Refused:
        break;
    }
    return false;
}

bool MakeOutputFolder(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        *reason = QStringLiteral("no folder is named");
        return false;
    }
    const int folder = openFolder(encoded(path), true, OutputSystem::real(), reason);
    if (folder < 0)
        return false;
    ::close(folder);
    return true;
}

bool IdentifyOutputFile(const QString &path, OutputIdentity *identity, QString *reason)
{
    *identity = OutputIdentity();
    if (const int standard = standardStreamOf(path); standard >= 0) {
        identity->stream = true;
        return true;
    }
    Descriptor folder;
    QByteArray name;
    if (!resolve(path, &folder, &name, OutputSystem::real(), reason))
        return false;
    struct stat status {};
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        identity->device = status.st_dev;
        identity->inode = status.st_ino;
        identity->stream = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
        return true;
    }
    if (errno != ENOENT || ::fstat(folder.get(), &status) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    identity->name = name;
    return true;
}

bool RotateOutputFiles(const QStringList &paths, QString *reason, OutputSystem &system)
{
    if (paths.isEmpty())
        return true;
    Descriptor folder;
    QByteArray first;
    if (!resolve(paths.first(), &folder, &first, system, reason))
        return false;
    QList<QByteArray> names;
    for (const QString &path : paths) {
        const SplitPath split = splitPath(encoded(path));
        if (split.folder != splitPath(encoded(paths.first())).folder) {
            *reason = QStringLiteral("%1 is not in the folder of %2").arg(path, paths.first());
            return false;
        }
        names.append(split.name);
    }
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        struct stat status {};
        if (::fstatat(folder.get(), names.at(i).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            *reason = QStringLiteral("%1: %2").arg(paths.at(i), systemReason(errno));
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            QString what;
            classifyStatus(status, &what);
            if (S_ISLNK(status.st_mode))
                what = symlinkReason(folder.get(), names.at(i));
            *reason = QStringLiteral("%1: %2").arg(paths.at(i), what.isEmpty() ? QStringLiteral("it is not a file") : what);
            return false;
        }
        const bool moved = i == names.size() - 1
            ? system.unlinkAt(folder.get(), names.at(i).constData()) == 0
            : system.renameAt(folder.get(), names.at(i).constData(), names.at(i + 1).constData()) == 0;
        if (!moved) {
            *reason = QStringLiteral("%1: %2").arg(paths.at(i), systemReason(errno));
            return false;
        }
    }
    return true;
}

OutputStream::~OutputStream()
{
    // Not closed: a replacement is not complete, the old file stays.
    discard();
}

bool OutputStream::open(const QString &path, Existing existing)
{
    discard();
    m_path = path;
    m_error.clear();
    m_refusedExisting = false;
    m_regular = false;
    m_pipe = false;
    m_written = 0;
    if (const int standard = standardStreamOf(path); standard >= 0)
        return openStandard(standard);
    QString reason;
    Descriptor folder;
    if (!resolve(path, &folder, &m_name, *m_system, &reason)) {
        fail(reason);
        return false;
    }
    m_folder = folder.release();
    const bool opened = openIn(m_folder, m_name, existing);
    // The folder is kept only for a replacement that takes the name at close.
    if (!opened || m_tempName.isEmpty())
        closeFolder();
    return opened;
}

bool OutputStream::openStandard(int standardFd)
{
    struct stat status {};
    if (::fstat(standardFd, &status) != 0) {
        fail(systemReason(errno));
        return false;
    }
    if (S_ISCHR(status.st_mode)) {
        if (const QString problem = deviceProblem(status); !problem.isEmpty()) {
            fail(problem);
            return false;
        }
    }
    // Written where the stream leads, as the shell set it up; the stream's
    // own flags are shared with the programs around this one and kept.
    m_fd = ::fcntl(standardFd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) {
        fail(systemReason(errno));
        return false;
    }
    m_pipe = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    return true;
}

bool OutputStream::openIn(int folder, const QByteArray &name, Existing existing)
{
    QString reason;
    struct stat status {};
    // Twice at most: a file that appears between the look and the create is
    // looked at again.
    for (int look = 0; look < 2; ++look) {
        const PathKind kind = classify(folder, name, &status, &reason);
        if (kind == PathKind::Refused) {
            fail(reason);
            return false;
        }
        if (kind == PathKind::Stream) {
            m_fd = openStream(*m_system, folder, name, status, &reason);
            if (m_fd < 0)
                fail(reason);
            m_pipe = S_ISFIFO(status.st_mode);
            return m_fd >= 0;
        }
        const bool replacing = kind == PathKind::Regular;
        if (replacing && existing == Existing::Refuse) {
            m_refusedExisting = true;
            fail(QStringLiteral("the file exists"));
            return false;
        }
        if (kind == PathKind::Missing && existing != Existing::ReplaceAtClose) {
            m_fd = m_system->openAt(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno == EEXIST)
                continue;
            if (m_fd < 0)
                fail(systemReason(errno));
            m_regular = m_fd >= 0;
            return m_fd >= 0;
        }
        // A new file beside the old one takes its name: at once (Overwrite)
        // or once it is whole (ReplaceAtClose). A first report is made the
        // same way, so that one cut short never stands under its name.
        if (replacing && ::faccessat(folder, name.constData(), W_OK, 0) != 0) {
            fail(systemReason(errno));
            return false;
        }
        const int fd = createBeside(*m_system, folder, name, replacing, status, &m_tempName, &reason);
        if (fd < 0) {
            fail(reason);
            return false;
        }
        m_fd = fd;
        m_regular = true;
        if (existing == Existing::ReplaceAtClose)
            return true;
        return takeName();
    }
    fail(QStringLiteral("it changed while it was being opened"));
    return false;
}

bool OutputStream::write(const QByteArray &data)
{
    if (m_fd < 0)
        return false;
    const bool written = m_pipe ? writeAllToPipe(*m_system, m_fd, data.constData(), data.size())
                                : writeAll(*m_system, m_fd, data.constData(), data.size());
    if (written)
        m_written += data.size();
    else
        fail(writeReason(errno));
    return written;
}

bool OutputStream::sync()
{
    if (m_fd < 0 || !m_regular)
        return m_fd >= 0;
    if (m_system->fsync(m_fd) == 0)
        return true;
    fail(systemReason(errno));
    return false;
}

bool OutputStream::close()
{
    if (m_fd < 0)
        return true;
    if (!m_tempName.isEmpty()) {
        // A replacement takes the name only whole and on the disk.
        if (!m_error.isEmpty() || !sync()) {
            discard();
            return false;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (m_system->close(fd) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    const bool named = m_tempName.isEmpty() || takeName();
    closeFolder();
    return named;
}

void OutputStream::discard()
{
    if (m_fd >= 0)
        m_system->close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty() && m_folder >= 0)
        m_system->unlinkAt(m_folder, m_tempName.constData());
    m_tempName.clear();
    closeFolder();
}

void OutputStream::closeFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

bool OutputStream::takeName()
{
    QString reason;
    struct stat status {};
    const PathKind kind = classify(m_folder, m_name, &status, &reason);
    if (kind != PathKind::Missing && kind != PathKind::Regular) {
        fail(kind == PathKind::Stream ? QStringLiteral("it changed while it was being written") : reason);
        discard();
        return false;
    }
    if (m_system->renameAt(m_folder, m_tempName.constData(), m_name.constData()) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    m_tempName.clear();
    if (!syncFolder(*m_system, m_folder, &reason)) {
        fail(reason);
        return false;
    }
    return true;
}

void OutputStream::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
}
