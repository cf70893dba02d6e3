/*
 * Opens a pseudo-terminal pair and moves bytes through its master end. The master is non-blocking,
 * so reads and writes poll in steps of 50 ms against a deadline. A descriptor of -1 means closed.
 */
#include "tests/support/ptypair.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    termios raw;
    // cfmakeraw changes only some fields, so the others need a defined value first.
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return;
    }
    // Close-on-exec, set below, keeps programs started by the test from inheriting either end and
    // holding it open.
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeMaster();
    releaseSlave();
}

void PtyPair::releaseSlave()
{
    if (m_slave >= 0)
        ::close(m_slave);
    // Resetting to -1 keeps a second call or the destructor from closing a number since reused.
    m_slave = -1;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPair::writeMaster(const QByteArray &bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(10000);
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // A write may take only part: after 6 of 10 bytes the next starts at the seventh.
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        pollfd out = {m_master, POLLOUT, 0};
        ::poll(&out, 1, 50);
    }
    return true;
}

QByteArray PtyPair::readMaster(qsizetype count, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // A read takes whatever waits, so the result can exceed count: 5 waiting bytes all come back
    // for a count of 3.
    while (got.size() < count && !deadline.hasExpired()) {
        pollfd in = {m_master, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        char chunk[4096];
        // On Linux this fails with EIO while nobody holds the slave open, which ends the loop
        // early with what came so far.
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            got.append(chunk, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return got;
}
