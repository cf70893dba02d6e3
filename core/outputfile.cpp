#include "core/outputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the path is now, and so how it is written.
enum class PathKind {
    Missing, // nothing there: created
    Regular, // a regular file: replaced (whole files) or refused (streams)
    Stream,  // a character device or a FIFO: written in place
    Refused, // anything else; the reason says what it is
};

QString systemReason(int error)
{
    return qt_error_string(error);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder the path names its file in, as the path gives it.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString symlinkTarget(const QString &path)
{
    const QString target = QFileInfo(path).symLinkTarget();
    return target.isEmpty() ? QStringLiteral("somewhere") : target;
}

// Why a missing file cannot be made in its folder, or empty when it can.
QString folderProblem(const QString &path)
{
    const QString folder = folderOf(path);
    struct stat status {};
    if (::stat(encoded(folder).constData(), &status) != 0) {
        if (errno == ENOENT)
            return QStringLiteral("the folder %1 does not exist").arg(folder);
        if (errno == ENOTDIR)
            return QStringLiteral("%1 is not a folder").arg(folder);
        return systemReason(errno);
    }
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (::access(encoded(folder).constData(), W_OK | X_OK) != 0)
        return systemReason(errno);
    return QString();
}

PathKind classify(const QString &path, struct stat *status, QString *reason)
{
    if (path.isEmpty()) {
        *reason = QStringLiteral("no file is named");
        return PathKind::Refused;
    }
    if (::lstat(encoded(path).constData(), status) != 0) {
        if (errno == ENOENT) {
            *reason = folderProblem(path);
            return reason->isEmpty() ? PathKind::Missing : PathKind::Refused;
        }
        if (errno == ENOTDIR)
            *reason = QStringLiteral("a part of the path is not a folder");
        else
            *reason = systemReason(errno);
        return PathKind::Refused;
    }
    const mode_t mode = status->st_mode;
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISCHR(mode) || S_ISFIFO(mode))
        return PathKind::Stream;
    if (S_ISLNK(mode))
        *reason = QStringLiteral("it is a symbolic link to %1: name the file itself").arg(symlinkTarget(path));
    else if (S_ISDIR(mode))
        *reason = QStringLiteral("it is a folder, not a file");
    else if (S_ISBLK(mode))
        *reason = QStringLiteral("it is a block device");
    else if (S_ISSOCK(mode))
        *reason = QStringLiteral("it is a socket");
    else
        *reason = QStringLiteral("it is not a file");
    return PathKind::Refused;
}

// The whole of data to fd, through interrupted and partial writes. False with
// errno set when the system takes no more.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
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
bool writeAllToFifo(int fd, const char *data, qsizetype size)
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const bool written = writeAll(fd, data, size);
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

// Opens a character device or FIFO to write in place. A FIFO with no reader
// fails at once (ENXIO) instead of waiting in open for one.
int openStream(const QString &path, bool *isFifo, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO)
            *reason = QStringLiteral("it is a FIFO and no program is reading it");
        else if (errno == ELOOP)
            *reason = QStringLiteral("it is a symbolic link to %1: name the file itself").arg(symlinkTarget(path));
        else
            *reason = systemReason(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
        ::close(fd);
        *reason = QStringLiteral("it changed while it was being opened");
        return -1;
    }
    *isFifo = S_ISFIFO(status.st_mode);
    // Written in place from here on: each write waits for the reader.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *reason = systemReason(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new file beside path, with the mode (and owner) of the one it replaces.
// Returns its descriptor and name, or -1 with the reason.
int createBeside(const QString &path, bool replacing, const struct stat &replaced, QString *tempPath, QString *reason)
{
    const QString folder = folderOf(path);
    const QString name = QFileInfo(path).fileName();
    const mode_t mode = replacing ? (replaced.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QStringLiteral("%1/.%2.%3").arg(folder, name).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(encoded(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (replacing) {
                // The umask narrowed the mode at creation; the file it
                // replaces had this one. A user other than root keeps its own
                // ownership (fchown fails, as it should).
                (void)::fchmod(fd, mode);
                if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
                    // not ours to give away
                }
            }
            *tempPath = candidate;
            return fd;
        }
        if (errno == EEXIST)
            continue;
        if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
            *reason = systemReason(errno);
        else if (replacing)
            // /proc, /sys and the like: the folder exists but takes no new
            // file, so the file in it is not one to replace.
            *reason = QStringLiteral("it cannot be replaced: its folder %1 takes no new files").arg(folder);
        else
            *reason = systemReason(errno);
        return -1;
    }
    *reason = QStringLiteral("no free name for a temporary file in %1").arg(folder);
    return -1;
}

// Makes a rename in folder last: a crash after it keeps the new name.
bool syncFolder(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder we may write in but not read: the rename stands
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!synced)
        *reason = systemReason(errno);
    ::close(fd);
    return synced;
}

bool stillReplaceable(const QString &path, QString *reason)
{
    struct stat status {};
    const PathKind kind = classify(path, &status, reason);
    if (kind == PathKind::Missing || kind == PathKind::Regular)
        return true;
    if (kind == PathKind::Stream)
        *reason = QStringLiteral("it changed while it was being written");
    return false;
}

} // namespace

bool WriteOutputFile(const QString &path, const QByteArray &contents, QString *reason)
{
    OutputStream file;
    if (file.open(path, OutputStream::Existing::ReplaceAtClose) && file.write(contents) && file.close())
        return true;
    *reason = file.errorString();
    return false;
}

bool CheckOutputFile(const QString &path, QString *reason)
{
    struct stat status {};
    switch (classify(path, &status, reason)) {
    case PathKind::Missing:
    case PathKind::Stream:
        return true;
    case PathKind::Regular:
        if (::access(encoded(path).constData(), W_OK) != 0) {
            *reason = systemReason(errno);
            return false;
        }
        if (const QString problem = folderProblem(path); !problem.isEmpty()) {
            *reason = problem;
            return false;
        }
        return true;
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
    // Each folder from the top down; one that is there is passed over.
    qsizetype end = path.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (end <= path.size()) {
        qsizetype slash = path.indexOf(QLatin1Char('/'), end);
        if (slash < 0)
            slash = path.size();
        const QString folder = path.left(slash);
        end = slash + 1;
        if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
            continue;
        if (::mkdir(encoded(folder).constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && ::stat(encoded(folder).constData(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                continue;
            *reason = QStringLiteral("%1 is a file, not a folder").arg(folder);
            return false;
        }
        *reason = QStringLiteral("%1: %2").arg(folder, systemReason(error));
        return false;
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
    m_fifo = false;
    QString reason;
    struct stat status {};
    // Twice at most: a file that appears between the look and the create is
    // looked at again.
    for (int look = 0; look < 2; ++look) {
        const PathKind kind = classify(path, &status, &reason);
        if (kind == PathKind::Refused) {
            fail(reason);
            return false;
        }
        if (kind == PathKind::Stream) {
            m_fd = openStream(path, &m_fifo, &reason);
            if (m_fd < 0)
                fail(reason);
            return m_fd >= 0;
        }
        const bool replacing = kind == PathKind::Regular;
        if (replacing && existing == Existing::Refuse) {
            m_refusedExisting = true;
            fail(QStringLiteral("the file exists"));
            return false;
        }
        if (kind == PathKind::Missing && existing != Existing::ReplaceAtClose) {
            m_fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno == EEXIST)
                continue;
            if (m_fd < 0)
                fail(systemReason(errno));
            m_regular = m_fd >= 0;
            return m_fd >= 0;
        }
        // A new file beside the old one takes its name: at once (Overwrite)
        // or once it is whole (ReplaceAtClose).
        if (replacing && ::access(encoded(path).constData(), W_OK) != 0) {
            fail(systemReason(errno));
            return false;
        }
        QString tempPath;
        const int fd = createBeside(path, replacing, status, &tempPath, &reason);
        if (fd < 0) {
            fail(reason);
            return false;
        }
        m_fd = fd;
        m_regular = true;
        m_tempPath = tempPath;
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
    const bool written = m_fifo ? writeAllToFifo(m_fd, data.constData(), data.size())
                                : writeAll(m_fd, data.constData(), data.size());
    if (!written)
        fail(writeReason(errno));
    return written;
}

bool OutputStream::sync()
{
    if (m_fd < 0 || !m_regular)
        return m_fd >= 0;
    if (::fsync(m_fd) == 0)
        return true;
    fail(systemReason(errno));
    return false;
}

bool OutputStream::close()
{
    if (m_fd < 0)
        return true;
    if (!m_tempPath.isEmpty()) {
        // A replacement takes the name only whole and on the disk.
        if (!m_error.isEmpty() || !sync()) {
            discard();
            return false;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    return m_tempPath.isEmpty() || takeName();
}

void OutputStream::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.isEmpty())
        ::unlink(encoded(m_tempPath).constData());
    m_tempPath.clear();
}

bool OutputStream::takeName()
{
    QString reason;
    if (!stillReplaceable(m_path, &reason)) {
        fail(reason);
        discard();
        return false;
    }
    if (::rename(encoded(m_tempPath).constData(), encoded(m_path).constData()) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    m_tempPath.clear();
    if (!syncFolder(m_path, &reason)) {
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
