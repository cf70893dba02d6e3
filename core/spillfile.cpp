/*
 * Appends bytes to a file without a lasting name and later reads them back from the start. open()
 * must succeed before append(), which counts the bytes taken in m_size; readBack() goes by that
 * count. Writes move the descriptor's offset and pread does not, so appending can go on after a
 * reading.
 */
#include "core/spillfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 ReadPiece = 64 * 1024;

QString systemReason(int error)
{
    return qt_error_string(error);
}

} // namespace

SpillFile::~SpillFile()
{
    if (m_fd >= 0)
        m_system->close(m_fd);
}

QString SpillFile::folderName()
{
    const QString folder = QDir::tempPath();
    return qEnvironmentVariableIsEmpty("TMPDIR") ? folder : QStringLiteral("%1 (TMPDIR)").arg(folder);
}

bool SpillFile::open()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    m_fd = m_system->openAt(AT_FDCWD, folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Kept at once, because later calls may change errno. EACCES, for one, skips the loop below;
    // EEXIST from a named attempt means the name was taken, so another is tried.
    int error = errno;
    // A file system without unnamed files: a name of our own, gone at once.
    for (int attempt = 0; m_fd < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EEXIST) && attempt < 100;
         ++attempt) {
        const QByteArray name = folder + "/.cardtool-spill-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        // O_EXCL fails on a name that exists, even as a link, so a file already there is never
        // opened.
        m_fd = m_system->openAt(AT_FDCWD, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = errno;
        if (m_fd >= 0)
            m_system->unlinkAt(AT_FDCWD, name.constData());
    }
    if (m_fd >= 0)
        return true;
    m_error = QStringLiteral("cannot make a file in the spill folder %1: %2").arg(folderName(), systemReason(error));
    return false;
}

bool SpillFile::append(const QByteArray &bytes)
{
    if (m_fd < 0 || !m_error.isEmpty())
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = m_system->write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero sets no errno, so EIO is reported. If 6 of 10 bytes went through before
        // the failure, m_size has still grown by 6.
        if (written <= 0) {
            m_error = QStringLiteral("the spill folder %1 took no more: %2")
                          .arg(folderName(), systemReason(written < 0 ? errno : EIO));
            return false;
        }
        data += written;
        left -= written;
        m_size += written;
    }
    return true;
}

bool SpillFile::readBack(const std::function<bool(const QByteArray &)> &sink, QString *error) const
{
    if (m_fd < 0)
        return true;
    QByteArray piece(ReadPiece, '\0');
    for (qint64 offset = 0; offset < m_size;) {
        // A size of 150000 is read as 65536, 65536 and 18928 bytes; a short read only makes more
        // pieces.
        const ssize_t got = ::pread(m_fd, piece.data(), size_t(qMin(ReadPiece, m_size - offset)), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *error = QStringLiteral("cannot read back a file in the spill folder %1: %2")
                         .arg(folderName(), systemReason(got < 0 ? errno : EIO));
            return false;
        }
        offset += got;
        if (!sink(piece.left(int(got))))
            return false;
    }
    return true;
}
