/*
 * Loads a whole file into memory once it has proved to be a regular file of bounded size.
 * SequenceFile::read opens the path without blocking, inspects the open descriptor, and then
 * collects the content in chunks of up to 64 KiB. The two helpers turn a file mode or an errno
 * value into words for the reason. On success only the bytes are written, on failure only the
 * reason.
 */
#include "runner/sequencefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool SequenceFile::read(const QString &path, QByteArray *bytes, QString *reason)
{
    // O_NONBLOCK: a FIFO without a writer opens at once (and is refused
    // below) instead of holding the run before it begins.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *reason = errnoText(errno);
        return false;
    }
    // Closes the descriptor on each return below. The reasons are built from errno before this
    // destructor runs, so close cannot change them.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status = {};
    // Asks the descriptor, not the path, so type and size belong to the very file that is read.
    if (::fstat(fd, &status) != 0) {
        *reason = errnoText(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = QStringLiteral("it is %1, not a regular file").arg(kindOf(status.st_mode));
        return false;
    }
    const QString tooLarge = QStringLiteral("it is larger than %1 MiB, the most a sequence file may hold")
                                 .arg(MaxBytes / (1024 * 1024));
    if (status.st_size > MaxBytes) {
        *reason = tooLarge;
        return false;
    }
    // The size may change while it is read: read at most one byte more than the bound.
    QByteArray content;
    content.reserve(qsizetype(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal before it got any data is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = errnoText(errno);
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, qsizetype(n));
        // Exactly 4194304 bytes still pass.
        if (content.size() > MaxBytes) {
            *reason = tooLarge;
            return false;
        }
    }
    *bytes = content;
    return true;
}
