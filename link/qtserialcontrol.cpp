#include "link/qtserialcontrol.h"

#include "link/devicecopyread.h"
#include "link/deviceprobe.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>

#include <climits>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// Generous room for a loaded machine on top of the time the text takes on the line.
constexpr qint64 OutputMarginMs = 2000;
// Start, up to 8 data, parity and 2 stop bits.
constexpr qint64 MaxBitsPerCharacter = 12;

} // namespace

QtSerialControl::QtSerialControl(const PortMap &portMap, QObject *parent)
    : SerialControl(parent), m_port(this), m_portMap(portMap)
{
    // A child by name, so that a test can see the very moment it reads.
    m_port.setObjectName(QStringLiteral("serialPort"));
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialControl::portReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialControl::portErrorOccurred);
}

QtSerialControl::~QtSerialControl()
{
    m_port.disconnect(this);
    if (m_port.isOpen())
        closePort();
}

void QtSerialControl::setCommPort(qint16 port)
{
    if (port < 1 || port > PortMap::PortCount)
        throw SerialError(QStringLiteral("Comm %1 is no port: the ports are Comm 1 to Comm %2")
                              .arg(port).arg(PortMap::PortCount));
    if (m_port.isOpen() && port != m_commPort)
        throw SerialError(QStringLiteral("Cannot change to Comm %1 while %2 is open").arg(QString::number(port), m_openDevice));
    m_commPort = port;
}

qint16 QtSerialControl::CommPort() const
{
    return m_commPort;
}

void QtSerialControl::setSettings(const LineSettings &settings)
{
    LineSettingsError error;
    if (!CheckLineSettings(settings, LineRange::serialLine(), &error))
        throw SerialError(QStringLiteral("Cannot use the settings \"%1\" on %2: %3")
                              .arg(QString::fromLatin1(settings.text()), deviceName(), error.reason));
    const SerialPortLine line = SerialPortLine::of(settings);
    if (m_port.isOpen())
        applyToOpenPort(settings, line);
    m_line = line;
    m_settings = settings;
}

LineSettings QtSerialControl::Settings() const
{
    return m_settings;
}

void QtSerialControl::setRTSEnable(bool enable)
{
    if (m_port.isOpen())
        applyModemLine(true, enable);
    m_rtsEnable = enable;
}

void QtSerialControl::setDTREnable(bool enable)
{
    if (m_port.isOpen())
        applyModemLine(false, enable);
    m_dtrEnable = enable;
}

void QtSerialControl::setPortOpen(bool open)
{
    if (open == m_port.isOpen())
        return;
    if (open)
        openPort();
    else
        closePort();
}

bool QtSerialControl::PortOpen() const
{
    return m_port.isOpen();
}

void QtSerialControl::setRThreshold(qint16 threshold)
{
    if (threshold < 0)
        throw SerialError(QStringLiteral("Cannot set the receive threshold of %1 to %2: it must be 0 or more")
                              .arg(deviceName(), QString::number(threshold)));
    const bool changed = threshold != m_threshold;
    m_threshold = threshold;
    // Characters that waited while events were off are announced now.
    if (changed && threshold > 0 && waitingCount() >= threshold) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

qint16 QtSerialControl::RThreshold() const
{
    return m_threshold;
}

int QtSerialControl::CommEvent() const
{
    return m_event;
}

PortLoss QtSerialControl::EventLoss() const
{
    return m_eventLoss;
}

qint64 QtSerialControl::waitingCount() const
{
    return m_readBeforeClose.size() + (m_port.isOpen() ? m_port.bytesAvailable() : 0);
}

int QtSerialControl::InBufferCount() const
{
    return int(qMin<qint64>(waitingCount(), INT_MAX));
}

QByteArray QtSerialControl::Input()
{
    QByteArray data = std::exchange(m_readBeforeClose, QByteArray());
    if (m_port.isOpen())
        data += ReadAllCopyOf(m_port);
    return data;
}

QByteArray QtSerialControl::InputAtMost(qsizetype maxCount)
{
    if (maxCount <= 0)
        return QByteArray();
    QByteArray data = m_readBeforeClose.left(maxCount);
    m_readBeforeClose.remove(0, data.size());
    // Asked for what is there, and copied out of the port's buffer: no buffer
    // is built and torn down again for a few characters (devicecopyread.h).
    if (m_port.isOpen() && data.size() < maxCount)
        data += ReadCopyOf(m_port, maxCount - data.size());
    // A block that is kept (in a line event, a runner's record) holds no more
    // than its characters.
    data.squeeze();
    return data;
}

void QtSerialControl::Output(const QByteArray &text)
{
    if (!m_port.isOpen())
        throw SerialError(QStringLiteral("Cannot write to %1: the port is closed").arg(deviceName()));
    if (text.isEmpty())
        return;

    m_port.clearError();
    if (m_port.write(text) != text.size())
        throw SerialError(QStringLiteral("Cannot write to %1: %2").arg(m_openDevice, m_port.errorString()));

    // QSerialPort only queues the text; it would go out from the event loop.
    // Hand all of it to the driver now, so that a wait for the answer starts
    // when the block is out and a failure is reported here, not lost.
    const qint64 lineTimeMs = qint64(text.size()) * MaxBitsPerCharacter * 1000 / qMax(m_line.baudRate, 1);
    QDeadlineTimer deadline(OutputMarginMs + lineTimeMs);
    while (m_port.bytesToWrite() > 0) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0) {
            m_port.clear(QSerialPort::Output);
            throw SerialError(QStringLiteral("Cannot write to %1: the device takes no more characters")
                                  .arg(m_openDevice));
        }
        if (m_port.waitForBytesWritten(int(qMin<qint64>(remaining, INT_MAX))))
            continue;
        if (m_port.error() == QSerialPort::TimeoutError)
            continue;
        const QString reason = m_port.errorString();
        if (m_port.isOpen())
            m_port.clear(QSerialPort::Output);
        throw SerialError(QStringLiteral("Cannot write to %1: %2").arg(m_openDevice, reason));
    }
}

void QtSerialControl::setPortMap(const PortMap &portMap)
{
    m_portMap = portMap;
}

PortMap QtSerialControl::portMap() const
{
    return m_portMap;
}

QString QtSerialControl::device() const
{
    return m_portMap.device(m_commPort);
}

QString QtSerialControl::deviceName() const
{
    if (m_port.isOpen())
        return m_openDevice;
    const QString mapped = device();
    return mapped.isEmpty() ? QStringLiteral("Comm %1").arg(m_commPort) : mapped;
}

void QtSerialControl::openPort()
{
    const QString dev = device();
    if (dev.isEmpty())
        throw SerialError(QStringLiteral("Cannot open Comm %1: no device is given for it").arg(m_commPort));

    // Held open until QSerialPort has the device too, so that the device is
    // never left without an opener in between (a pty would see a hang-up).
    int probeError = 0;
    const int probe = ProbeSerialDevice(dev, &probeError);
    const auto closeProbe = qScopeGuard([probe] {
#ifdef Q_OS_UNIX
        if (probe >= 0)
            ::close(probe);
#else
        Q_UNUSED(probe);
#endif
    });

    m_port.setPortName(dev);
    m_port.setBaudRate(m_line.baudRate);
    m_port.setDataBits(m_line.dataBits);
    m_port.setParity(m_line.parity);
    m_port.setStopBits(m_line.stopBits);
    m_port.clearError();
    if (!m_port.open(QIODevice::ReadWrite))
        throw PortOpenFailure(dev, m_port, probeError);

    m_openDevice = dev;
    ++m_generation;
    m_lossPending = false;
    m_unannounced = false;

#ifdef Q_OS_UNIX
    // Programs that lock the device with flock (rather than a lock file or
    // exclusive mode) are honoured too.
    if (::flock(int(m_port.handle()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        closePort();
        throw PortInUse(dev);
    }
#endif

    try {
        applyModemLine(true, m_rtsEnable);
        applyModemLine(false, m_dtrEnable);
    } catch (const SerialError &) {
        closePort();
        throw;
    }
}

void QtSerialControl::closePort()
{
    // A device that is gone fails to take back its old settings on close;
    // that is no news.
    m_closing = true;
    // Read from the line is read: what the port holds goes on to whoever takes
    // the input (the block being gathered, or a receive event of its own),
    // never away with the port.
    if (m_port.isOpen())
        m_readBeforeClose += ReadAllCopyOf(m_port);
    m_port.close();
    m_closing = false;
    m_unannounced = false;
    m_lossPending = false;
    if (!m_readBeforeClose.isEmpty() && m_threshold > 0) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

void QtSerialControl::applyModemLine(bool rts, bool asserted)
{
    m_port.clearError();
    const bool done = rts ? m_port.setRequestToSend(asserted) : m_port.setDataTerminalReady(asserted);
    // A device without modem lines (a pty, some adapters) refuses the request
    // as inappropriate: there is no line to assert, which is no failure.
    if (done || unsupported())
        return;
    throw SerialError(QStringLiteral("Cannot set %1 on %2: %3")
                          .arg(rts ? QStringLiteral("RTS") : QStringLiteral("DTR"), m_openDevice,
                               m_port.errorString()));
}

void QtSerialControl::applyToOpenPort(const LineSettings &settings, const SerialPortLine &line)
{
    // Each setter checks that the device kept the value. A device that keeps
    // only some of them (a pty forces 8 data bits and no parity) answers
    // "unsupported"; opening takes such a device as it is, and so does this.
    // Any other failure puts back what the port had, so that nothing is half
    // applied.
    auto apply = [this](const SerialPortLine &values) {
        return (m_port.setBaudRate(values.baudRate) || unsupported())
            && (m_port.setDataBits(values.dataBits) || unsupported())
            && (m_port.setParity(values.parity) || unsupported())
            && (m_port.setStopBits(values.stopBits) || unsupported());
    };
    m_port.clearError();
    if (apply(line))
        return;
    const QString reason = m_port.errorString();
    apply(m_line);
    m_port.clearError();
    throw SerialError(QStringLiteral("Cannot use the settings \"%1\" on %2: %3")
                          .arg(QString::fromLatin1(settings.text()), m_openDevice, reason));
}

bool QtSerialControl::unsupported()
{
    if (m_port.error() != QSerialPort::UnsupportedOperationError)
        return false;
    m_port.clearError();
    return true;
}

void QtSerialControl::portReadyRead()
{
    m_unannounced = true;
    scheduleDispatch();
}

void QtSerialControl::scheduleDispatch()
{
    if (m_dispatchPending)
        return;
    m_dispatchPending = true;
    QMetaObject::invokeMethod(this, [this] { dispatchReceive(); }, Qt::QueuedConnection);
}

void QtSerialControl::dispatchReceive()
{
    m_dispatchPending = false;
    if (m_threshold <= 0 || !m_unannounced || waitingCount() < m_threshold)
        return;
    m_unannounced = false;
    m_event = CommEvents::comEvReceive;

    QPointer<QtSerialControl> self(this);
    emit OnComm();
    if (!self)
        return;

    // Characters that came while the handler ran, and whose own dispatch the
    // handler did not let run, still get their event.
    if (m_unannounced && waitingCount() >= qMax<qint16>(m_threshold, 1))
        scheduleDispatch();
}

void QtSerialControl::portErrorOccurred(QSerialPort::SerialPortError error)
{
    // The members report their own failures (RTS and DTR on a pty, a failed
    // write). Only a failing read tells of a device that went away, and Qt
    // repeats it for as long as the device stays open: take the first.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (m_closing || m_lossPending || !m_port.isOpen())
        return;
    m_lossPending = true;
    m_lossReason = m_port.errorString();
#ifdef Q_OS_UNIX
    // After a hang-up the read finds the end of the file and the error text
    // is stale; say what happened instead.
    pollfd line = {int(m_port.handle()), POLLIN, 0};
    if (::poll(&line, 1, 0) > 0 && (line.revents & POLLHUP))
        m_lossReason = QStringLiteral("the device hung up");
#endif
    // Closed from the event loop, not inside QSerialPort's own read.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] { handleLoss(generation); }, Qt::QueuedConnection);
}

void QtSerialControl::handleLoss(quint64 generation)
{
    // Closed (or closed and opened again) since the loss was seen: nothing to tell.
    if (generation != m_generation || !m_lossPending || !m_port.isOpen())
        return;
    const PortLoss loss{m_openDevice, m_lossReason};
    closePort();
    m_event = CommEvents::comEvDeviceLost;
    m_eventLoss = loss;
    QPointer<QtSerialControl> self(this);
    emit DeviceLost(loss);
    if (self)
        emit OnComm();
}
