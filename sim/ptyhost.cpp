#include "sim/ptyhost.h"

#include "core/descriptorshortage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString lastError(const char *what)
{
    // Out of descriptors, the system says only "Too many open files": say whose.
    if (IsDescriptorShortage(errno))
        return QStringLiteral("%1: %2").arg(QLatin1String(what), DescriptorShortageText(errno));
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyHost::PtyHost(const UnitLineSettings &settings) : settings(settings) {}

PtyHost::~PtyHost()
{
    hangUp();
    if (!linkPath.isEmpty())
        ::unlink(QFile::encodeName(linkPath).constData());
    if (!folder.isEmpty())
        ::rmdir(QFile::encodeName(folder).constData());
}

bool PtyHost::open(QString *error)
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/cardunit-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = lastError("cannot make the folder for the unit's device");
        return false;
    }
    folder = QFile::decodeName(pattern);
    linkPath = folder + QStringLiteral("/ttySIM0");
    return openPair(error);
}

bool PtyHost::openPair(QString *error)
{
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = -1;
        if (error)
            *error = lastError("cannot open a pseudo-terminal");
        return false;
    }

    // Raw, no echo, no software flow control; the unit's own speed and stop
    // bits, so that a host that sets nothing finds a matching line.
    termios tio = {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag = settings.stopBits == 2 ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, settings.speed());
    ::cfsetospeed(&tio, settings.speed());
    ::tcsetattr(slave, TCSANOW, &tio);
    // The unit keeps no slave open: a hang-up on the master then says that no
    // host is there.
    ::close(slave);

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    slaveName = QString::fromLocal8Bit(name);

    // Point the link at the new slave in one step: a host never finds it missing.
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray fresh = link + ".new";
    ::unlink(fresh.constData());
    if (::symlink(name, fresh.constData()) != 0 || ::rename(fresh.constData(), link.constData()) != 0) {
        if (error)
            *error = lastError("cannot link the unit's device");
        ::unlink(fresh.constData());
        hangUp();
        return false;
    }
    return true;
}

bool PtyHost::peerPresent()
{
    if (master < 0)
        return false;
    pollfd p = {master, 0, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool PtyHost::hostSettings(int *baudRate, int *stopBits)
{
    termios tio = {};
    if (master < 0 || ::tcgetattr(master, &tio) != 0)
        return false;
    *baudRate = UnitLineSettings::baudRateOf(::cfgetospeed(&tio));
    *stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

void PtyHost::discardOutput()
{
    if (master < 0)
        return;
    // What is still on its way, and what already waits in the slave's input.
    // Flushing the slave's input touches only what the unit sent.
    ::tcflush(master, TCOFLUSH);
    const int slave = ::open(QFile::encodeName(slaveName).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

void PtyHost::hangUp()
{
    if (master >= 0)
        ::close(master);
    master = -1;
}

bool PtyHost::reconnect(QString *error)
{
    hangUp();
    return openPair(error);
}
