/*
 * Opens a serial device, sets it raw with the unit's line settings and hands out its descriptor.
 * device is -1 whenever the channel is closed, also after an open that failed.
 */
#include "sim/devicechannel.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

DeviceChannel::DeviceChannel(const QString &path, const UnitLineSettings &settings)
    : path(path), settings(settings)
{
}

DeviceChannel::~DeviceChannel()
{
    hangUp();
}

bool DeviceChannel::open(QString *error)
{
    auto fail = [&](const char *what) {
        // The text is made before hangUp(), whose close() could change errno.
        if (error)
            *error = QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
        hangUp();
        return false;
    };
    // O_NONBLOCK keeps the opening from waiting for a carrier.
    device = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return fail("cannot open");

    termios tio = {};
    if (::tcgetattr(device, &tio) != 0)
        return fail("cannot read the line settings of");
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Cleared first, since bits left from an earlier use would mix with the new ones. Seven data
    // bits, parity 'e' and one stop bit then give CS7 with PARENB alone.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | (settings.dataBits == 7 ? CS7 : CS8);
    if (settings.parity != 'n')
        tio.c_cflag |= PARENB | (settings.parity == 'o' ? PARODD : 0);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, settings.speed());
    ::cfsetospeed(&tio, settings.speed());
    if (::tcsetattr(device, TCSANOW, &tio) != 0)
        return fail("cannot set the line of");
    return true;
}

void DeviceChannel::hangUp()
{
    if (device >= 0)
        ::close(device);
    device = -1;
}

bool DeviceChannel::reconnect(QString *error)
{
    // open() overwrites device, so the old descriptor has to be closed before.
    hangUp();
    return open(error);
}
