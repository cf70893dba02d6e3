#include "link/deviceprobe.h"

#include "core/descriptorshortage.h"
#include "link/openhint.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Something that is there but cannot be a serial line; why says what it is instead.
SerialError notSerial(const QString &device, const QString &why)
{
    return SerialError(QStringLiteral("Cannot open %1: %2").arg(device, why),
                       QStringLiteral("Serial devices are named like /dev/ttyUSB0, /dev/ttyACM0 or "
                                      "/dev/serial/by-id/...; \"cardtool --list-ports\" lists them."));
}

} // namespace

SerialError PortInUse(const QString &device)
{
    return SerialError(QStringLiteral("Cannot open %1: the port is in use by another program").arg(device),
                       OpenHint(CheckOpenFailure(device, EBUSY)));
}

int ProbeSerialDevice(const QString &device, int *openError)
{
    *openError = 0;
#if defined(Q_OS_LINUX) && defined(TIOCGEXCL)
    const QByteArray path = QFile::encodeName(device);
    // Anything but a character device is refused before it is opened.
    struct stat status {};
    if (::stat(path.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            throw notSerial(device, QStringLiteral("it is a folder, not a serial device"));
        if (S_ISREG(status.st_mode))
            throw notSerial(device, QStringLiteral("it is a regular file, not a serial device"));
        if (!S_ISCHR(status.st_mode))
            throw notSerial(device, QStringLiteral("it is no device, so not a serial device"));
    }

    // QSerialPort opens in exclusive mode and with a lock file, but a
    // privileged process passes exclusive mode, and the lock file is named
    // after the path, so another path to the same device (a link) passes it.
    // Ask the device itself whether someone holds it exclusively.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY)
            throw PortInUse(device);
        // Out of descriptors: the device is fine, this program (or the system) is full.
        if (IsDescriptorShortage(errno))
            throw SerialError(QStringLiteral("Cannot open %1: %2").arg(device, DescriptorShortageText(errno)));
        *openError = errno;
        return -1; // QSerialPort's own open gives the reason
    }
    // A character device that is no terminal (/dev/null, /dev/zero) has no line settings.
    if (!::isatty(fd)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        throw notSerial(device, QStringLiteral("it is not a serial device (%1)").arg(reason));
    }
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        ::close(fd);
        throw PortInUse(device);
    }
    return fd;
#else
    Q_UNUSED(device);
    return -1;
#endif
}

SerialError PortOpenFailure(const QString &device, const QSerialPort &port, int probeError)
{
    const QString description = QStringLiteral("Cannot open %1: %2").arg(device, port.errorString());
#ifdef Q_OS_UNIX
    // QSerialPort reports a held lock file, and a device busy in exclusive
    // mode, as a permission error; the device itself may well be open to us.
    if (port.error() == QSerialPort::PermissionError
        && ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
        return PortInUse(device);
    // The probe saw the system's reason; without a probe, Qt's kind of error stands for it.
    int error = probeError;
    if (error == 0 && port.error() == QSerialPort::PermissionError)
        error = EACCES;
    if (error == 0 && port.error() == QSerialPort::DeviceNotFoundError)
        error = ENOENT;
    return SerialError(description, OpenHint(CheckOpenFailure(device, error)));
#else
    Q_UNUSED(probeError);
    return SerialError(description);
#endif
}
