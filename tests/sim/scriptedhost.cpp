/*
 * Plays the host on a terminal device through plain POSIX calls and builds frames with their check
 * value. open() gets a non-blocking descriptor and hands it to setLine(); sending, reading and
 * waiting then share that descriptor, with -1 meaning closed. The waiting loops poll in short
 * steps against a deadline on the monotonic clock, and read() notes when its last bytes came.
 */
#include "tests/sim/scriptedhost.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// A rate outside this list becomes B0, so a new rate needs its own case here before setLine() can
// use it.
speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    default:
        return B0;
    }
}

// XOR over the text and the ETX, without the STX. For "AP": 0x03 ^ 0x41 = 0x42, then 0x42 ^ 0x50 =
// 0x12.
quint8 checkValue(const QByteArray &text)
{
    quint8 value = 0x03; // ETX is in the check range
    for (char c : text)
        value ^= quint8(c);
    return value;
}

QByteArray withBcc(const QByteArray &text, quint8 value, int bccMode)
{
    QByteArray frame = "\x02" + text + "\x03";
    if (bccMode == 1)
        return frame + char(value);
    // Any mode but 1 writes the value as two uppercase hex digits and a CR: 0x12 becomes 31 32 0D,
    // and a value below 0x10 gets a leading zero.
    return frame + QByteArray::number(value, 16).rightJustified(2, '0').toUpper() + '\r';
}

} // namespace

ScriptedHost::~ScriptedHost()
{
    close();
}

bool ScriptedHost::open(const QString &path, int baudRate, int stopBits)
{
    close();
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, O_NONBLOCK lets the
    // loops keep their deadlines, and O_CLOEXEC keeps the descriptor out of programs the test
    // starts.
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && setLine(baudRate, stopBits);
}

void ScriptedHost::close()
{
    if (fd >= 0)
        ::close(fd);
    // Makes a second close() harmless and ends the loops of the other methods at once.
    fd = -1;
}

bool ScriptedHost::setLine(int baudRate, int stopBits)
{
    termios tio = {};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // What a host asks for: 7 data bits and even parity as well, which a pty
    // drops; only the speed and the stop bits reach the unit.
    tio.c_cflag &= ~(CSIZE | CSTOPB);
    tio.c_cflag |= CS7 | PARENB | CLOCAL | CREAD | (stopBits == 2 ? CSTOPB : 0);
    ::cfsetispeed(&tio, speedOf(baudRate));
    ::cfsetospeed(&tio, speedOf(baudRate));
    // The pty may refuse the parity that it drops anyway (EINVAL once it
    // already dropped it): what counts is what the line keeps.
    ::tcsetattr(fd, TCSANOW, &tio);
    termios now = {};
    return ::tcgetattr(fd, &now) == 0 && ::cfgetospeed(&now) == speedOf(baudRate)
           && bool(now.c_cflag & CSTOPB) == (stopBits == 2);
}

qint64 ScriptedHost::send(const QByteArray &block)
{
    // Taken before the write, so a gap measured from it can come out too long but not too short.
    const qint64 at = nowNs();
    if (fd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
    return at;
}

bool ScriptedHost::sendAll(const QByteArray &block, int timeoutMs)
{
    qsizetype done = 0;
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000LL;
    while (fd >= 0 && done < block.size() && nowNs() < end) {
        const ssize_t n = ::write(fd, block.constData() + done, size_t(block.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // Waits at most 100 ms for room, so that the deadline is looked at again.
            pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    return done == block.size();
}

QByteArray ScriptedHost::read(int count, int timeoutMs)
{
    QByteArray got;
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000LL;
    while (fd >= 0 && got.size() < count) {
        // Rounded down to whole milliseconds: with less than 1 ms left the wait is over.
        const qint64 left = (end - nowNs()) / 1000000LL;
        if (left <= 0)
            break;
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[512];
        // Never takes more than was asked for; further bytes stay in the line for the next read.
        const ssize_t n = ::read(fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - got.size())));
        if (n > 0) {
            lastArrival = nowNs();
            got.append(buffer, n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break; // the line broke
        }
    }
    return got;
}

QByteArray ScriptedHost::collect(int ms)
{
    // The count of 1048576 bytes is meant as out of reach, so normally the whole time is waited
    // out.
    return read(1 << 20, ms);
}

bool ScriptedHost::waitForHangUp(int timeoutMs)
{
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000LL;
    while (fd >= 0 && nowNs() < end) {
        pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, 50);
        // Bytes that still arrive are read and dropped, since the end shows only behind them.
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO))
            return true;
    }
    return false;
}

qint64 ScriptedHost::nowNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QByteArray ScriptedHost::frame(const QByteArray &text, int bccMode)
{
    return withBcc(text, checkValue(text), bccMode);
}

QByteArray ScriptedHost::badFrame(const QByteArray &text, int bccMode)
{
    // The cast wraps the sum to one byte, so 0xFF becomes 0x00; for "AP" the frame carries 0x13
    // instead of 0x12.
    return withBcc(text, quint8(checkValue(text) + 1), bccMode);
}
