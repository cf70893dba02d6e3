/*
 * Runs a serial line over a TCP socket, raw or as telnet with RFC 2217 commands. Opening a line
 * and changing the settings of an open RFC 2217 line look synchronous to the caller: waitFor runs
 * a nested event loop until finishWait is called by a socket signal, a server's answer, the timer
 * or a cancel. Received bytes pass through readFromSocket into m_input, and a queued dispatch
 * raises OnComm once the threshold is reached. Events run during a wait, so the control may be
 * closed or deleted meanwhile; callers of waitFor check for that before touching members.
 */
#include "link/networkserialcontrol.h"

#include "link/devicecopyread.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <climits>
#include <utility>

namespace {

// Generous room for a loaded machine when the socket takes no more for a while.
constexpr int OutputMarginMs = 2000;
constexpr qint64 ReadChunkBytes = 64 * 1024;
// The socket holds at most this much that the control has not read, so a
// server that floods is held back by TCP rather than by memory.
constexpr qint64 SocketReadBufferBytes = 256 * 1024;

QString inSeconds(int ms)
{
    // Whole seconds are written without a fraction: 5000 gives "5 s", 2500 gives "2.5 s".
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'g', 3);
}

} // namespace

NetworkSerialControl::NetworkSerialControl(const PortMap &portMap, QObject *parent)
    : SerialControl(parent), m_portMap(portMap)
{
}

NetworkSerialControl::~NetworkSerialControl()
{
    // Ends the nested loop of an open or settings change still on the stack; that call then sees
    // its QPointer cleared and throws without touching the members.
    finishWait(QStringLiteral("the control went away"));
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_socket) {
        // Disconnected first, because abort emits signals that must not reach a control being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void NetworkSerialControl::setCommPort(qint16 port)
{
    if (port < 1 || port > PortMap::PortCount)
        throw SerialError(QStringLiteral("Comm %1 is no port: the ports are Comm 1 to Comm %2")
                              .arg(port).arg(PortMap::PortCount));
    // Setting the same port again is allowed while open; only a real change is refused, since the
    // connection belongs to the port it was opened for.
    if ((m_open || m_connecting) && port != m_commPort)
        throw SerialError(QStringLiteral("Cannot change to Comm %1 while %2 is open").arg(QString::number(port), deviceName()));
    m_commPort = port;
}

qint16 NetworkSerialControl::CommPort() const
{
    return m_commPort;
}

void NetworkSerialControl::setSettings(const LineSettings &line)
{
    const QString settings = QString::fromLatin1(line.text());
    LineSettingsError error;
    if (!CheckLineSettings(line, LineRange::serialLine(), &error))
        throw SerialError(QStringLiteral("Cannot use the settings \"%1\" on %2: %3")
                              .arg(settings, deviceName(), error.reason));
    // Only an open RFC 2217 line has a server to ask. A closed line just keeps the values for its
    // next open, a raw one keeps them without sending, and unchanged settings cause no traffic.
    if (m_open && m_address.kind == NetworkAddress::Kind::Rfc2217 && line != m_line) {
        // There is a single wait state and loop pointer, so a second change made from an event
        // during the first one's wait must be refused.
        if (m_wait != Wait::None)
            throw SerialError(QStringLiteral("Cannot use the settings \"%1\" on %2: it is still busy with the last change")
                                  .arg(settings, deviceName()));
        sendLine(line);
        QDeadlineTimer deadline(m_connectTimeoutMs);
        QPointer<NetworkSerialControl> self(this);
        const QString failure = waitFor(Wait::ReadBack, deadline);
        if (!self)
            throw SerialError(QStringLiteral("Cannot use the settings \"%1\": the control went away").arg(settings));
        if (!failure.isEmpty()) {
            // Nothing half applied: the line goes back to what it had.
            if (m_open)
                sendLine(m_line);
            throw SerialError(QStringLiteral("Cannot use the settings \"%1\" on %2: %3")
                                  .arg(settings, deviceName(), failure));
        }
    }
    // Reached only when the server read back all four values as asked, or when there was nothing
    // to send, so m_line does not take on refused settings.
    m_line = line;
}

LineSettings NetworkSerialControl::Settings() const
{
    return m_line;
}

QByteArray NetworkSerialControl::SettingsShown() const
{
    if (m_open && m_address.kind == NetworkAddress::Kind::RawTcp)
        return QByteArrayLiteral("set by the server");
    return m_line.text();
}

void NetworkSerialControl::setRTSEnable(bool enable)
{
    m_rtsEnable = enable;
    if (m_open)
        sendModemLines();
}

void NetworkSerialControl::setDTREnable(bool enable)
{
    m_dtrEnable = enable;
    if (m_open)
        sendModemLines();
}

void NetworkSerialControl::setPortOpen(bool open)
{
    // Only ends the wait and returns. The openPort call further up the stack then cleans up the
    // socket and throws with this reason.
    if (!open && m_connecting) {
        finishWait(QStringLiteral("the open was cancelled"));
        return;
    }
    if (open == m_open)
        return;
    if (open)
        openPort();
    else
        closePort();
}

bool NetworkSerialControl::PortOpen() const
{
    return m_open;
}

void NetworkSerialControl::setRThreshold(qint16 threshold)
{
    if (threshold < 0)
        throw SerialError(QStringLiteral("Cannot set the receive threshold of %1 to %2: it must be 0 or more")
                              .arg(deviceName(), QString::number(threshold)));
    const bool changed = threshold != m_threshold;
    m_threshold = threshold;
    // Input that already waits may meet a lowered threshold: with 10 bytes waiting, a change from
    // 20 to 5 must raise an event now, as no further byte may come.
    if (changed && threshold > 0 && m_input.size() >= threshold) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

qint16 NetworkSerialControl::RThreshold() const
{
    return m_threshold;
}

int NetworkSerialControl::CommEvent() const
{
    return m_event;
}

PortLoss NetworkSerialControl::EventLoss() const
{
    return m_eventLoss;
}

int NetworkSerialControl::InBufferCount() const
{
    return int(qMin<qint64>(m_input.size(), INT_MAX));
}

QByteArray NetworkSerialControl::Input()
{
    // The input is emptied before the socket is read, so the bytes read next find room and count
    // as new input for another event.
    QByteArray data = std::exchange(m_input, QByteArray());
    // What the socket held back while the input was full comes now.
    if (m_open)
        readFromSocket();
    return data;
}

QByteArray NetworkSerialControl::InputAtMost(qsizetype maxCount)
{
    if (maxCount <= 0)
        return QByteArray();
    QByteArray data = m_input.left(maxCount);
    m_input.remove(0, data.size());
    data.squeeze();
    // Refilled only once the input is below half its limit, so that a caller taking a few bytes at
    // a time from a full input does not go to the socket on every call.
    if (m_open && m_input.size() < MaxWaitingBytes / 2)
        readFromSocket();
    return data;
}

void NetworkSerialControl::Output(const QByteArray &text)
{
    if (!m_open)
        throw SerialError(QStringLiteral("Cannot write to %1: the port is closed").arg(deviceName()));
    if (text.isEmpty())
        return;
    // In a telnet stream a data byte of 255 would start a command, so the codec has to encode the
    // text; a raw line carries it unchanged.
    writeRaw(m_address.kind == NetworkAddress::Kind::Rfc2217 ? m_codec.encodeData(text) : text);
}

void NetworkSerialControl::writeRaw(const QByteArray &bytes)
{
    if (!m_socket || bytes.isEmpty())
        return;
    if (m_socket->write(bytes) != bytes.size())
        throw SerialError(QStringLiteral("Cannot write to %1: %2").arg(deviceName(), m_socket->errorString()));
    // Handed to the system now, so that the wait for the answer starts when
    // the block is out (Nagle is off), and a failure is reported here.
    m_socket->flush();
    // One deadline covers the whole block, however many partial writes it takes, so a server that
    // accepts a little at a time cannot stretch the wait.
    QDeadlineTimer deadline(OutputMarginMs);
    while (m_socket && m_socket->bytesToWrite() > 0) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            throw SerialError(QStringLiteral("Cannot write to %1: the server takes no more characters").arg(deviceName()));
        if (m_socket->waitForBytesWritten(int(qMin<qint64>(remaining, INT_MAX))))
            continue;
        // A timed out wait is not yet a failure: the loop goes round and the deadline above
        // decides.
        if (m_socket->error() == QAbstractSocket::SocketTimeoutError)
            continue;
        throw SerialError(QStringLiteral("Cannot write to %1: %2").arg(deviceName(), causeOf(m_socket->error())));
    }
}

void NetworkSerialControl::setPortMap(const PortMap &portMap)
{
    // Takes effect at the next open; a line that is open or connecting goes on with m_address.
    m_portMap = portMap;
}

PortMap NetworkSerialControl::portMap() const
{
    return m_portMap;
}

QString NetworkSerialControl::device() const
{
    return m_portMap.device(m_commPort);
}

QString NetworkSerialControl::deviceName() const
{
    // The map may have changed since the open, so messages about a live line name the address it
    // really uses.
    if (m_open || m_connecting)
        return m_address.name();
    const QString mapped = device();
    return mapped.isEmpty() ? QStringLiteral("Comm %1").arg(m_commPort) : mapped;
}

// Connects, negotiates if the line is RFC 2217, and sets m_open only when both have succeeded. It
// blocks the caller in waitFor while events go on running, which is why m_connecting guards
// against a second open and why the members are used again only after the QPointer check.
void NetworkSerialControl::openPort()
{
    const QString dev = device();
    if (dev.isEmpty())
        throw SerialError(QStringLiteral("Cannot open Comm %1: no device is given for it").arg(m_commPort));
    if (m_connecting)
        throw SerialError(QStringLiteral("Cannot open %1: a connect to it is already under way").arg(dev));
    QString why;
    const std::optional<NetworkAddress> address = NetworkAddress::parse(dev, &why);
    if (!address)
        throw SerialError(QStringLiteral("Cannot open %1").arg(why));

    m_address = *address;
    // A new number for each attempt lets lookup answers and queued losses of an earlier connection
    // be recognised and dropped.
    ++m_generation;
    // Telnet option state and the values read back belong to one connection; kept over, they would
    // make the new server seem to have agreed already.
    m_codec = TelnetCodec();
    m_serverLine = LineSettings();
    m_lineState = 0;
    m_modemState = 0;
    m_lossPending = false;
    m_unannounced = false;
    m_answersMissing = 0;
    m_connecting = true;

    m_socket = std::make_unique<QTcpSocket>();
    m_socket->setReadBufferSize(SocketReadBufferBytes);
    connect(m_socket.get(), &QTcpSocket::connected, this, [this] {
        // These options act on the system's socket, so they are set once the connection stands.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        if (m_wait == Wait::Connect)
            finishWait();
    });
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &NetworkSerialControl::socketReadyRead);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &NetworkSerialControl::socketError);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &NetworkSerialControl::socketDisconnected);

    // Shared by both waits, so the limit holds for the whole open: with 5 s allowed, a connect
    // that takes 3 s leaves 2 s for the negotiation.
    const QDeadlineTimer deadline(m_connectTimeoutMs);
    QPointer<NetworkSerialControl> self(this);
    startConnect(m_address);
    QString failure = waitFor(Wait::Connect, deadline);
    if (!self)
        throw SerialError(QStringLiteral("Cannot open %1: the control went away").arg(dev));
    if (failure.isEmpty() && m_address.kind == NetworkAddress::Kind::Rfc2217) {
        // A copy, because setSettings may change m_line from an event while the negotiation runs,
        // and the answers must be compared with what was sent.
        m_asked = m_line;
        writeRaw(m_codec.opening());
        failure = waitFor(Wait::Negotiation, deadline);
        if (!self)
            throw SerialError(QStringLiteral("Cannot open %1: the control went away").arg(dev));
    }
    m_connecting = false;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (!failure.isEmpty()) {
        // Without this, abort would call back into socketDisconnected for a failure that is
        // already being reported.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
        m_input.clear();
        throw SerialError(QStringLiteral("Cannot open %1: %2").arg(m_address.name(), failure));
    }
    m_open = true;
    // The server has confirmed m_asked, so that is what the open line shows, even if m_line was
    // changed during the wait.
    if (m_address.kind == NetworkAddress::Kind::Rfc2217)
        m_line = m_asked;
    // What came during the negotiation is the line's too.
    if (!m_input.isEmpty()) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

void NetworkSerialControl::startConnect(const NetworkAddress &address)
{
    if (!m_lookup) {
        // Qt looks the name up and tries each of its addresses in turn.
        m_socket->connectToHost(address.host, address.port);
        return;
    }
    // The answer may arrive after this control is gone or has started another connect; the
    // QPointer covers the first case, the generation the second.
    const quint64 generation = m_generation;
    QPointer<NetworkSerialControl> self(this);
    m_lookup(address.host, [self, generation](const QHostInfo &info) {
        if (self)
            self->lookedUp(info, generation);
    });
}

void NetworkSerialControl::lookedUp(const QHostInfo &info, quint64 generation)
{
    // An answer is used only by the attempt that asked for it and only while that attempt still
    // waits to connect; after a timeout or cancel it is dropped.
    if (generation != m_generation || m_wait != Wait::Connect || !m_socket)
        return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        finishWait(QStringLiteral("the host %1 is not known").arg(m_address.host));
        return;
    }
    // On this path only the first address found is tried.
    m_socket->connectToHost(info.addresses().constFirst(), m_address.port);
}

// Blocks until finishWait gives a result and returns the reason for failure, or an empty text on
// success. The caller must have sent its request already, and must check that the control still
// exists before using it, since anything may run inside the loop.
QString NetworkSerialControl::waitFor(Wait wait, const QDeadlineTimer &deadline)
{
    m_wait = wait;
    m_waitDone = false;
    m_waitFailure.clear();
    // A negotiation may already be complete with what came so far.
    if (wait == Wait::Negotiation || wait == Wait::ReadBack)
        readFromSocket();
    // The read above may have brought the last answer, in which case finishWait has run with no
    // loop to quit; entering one now would wait for an event that has already happened.
    if (!m_waitDone) {
        QEventLoop loop;
        m_waitLoop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [this, wait] {
            const QString limit = inSeconds(m_connectTimeoutMs);
            if (wait == Wait::Connect)
                finishWait(QStringLiteral("no answer from %1 in %2").arg(m_address.host, limit));
            else if (wait == Wait::Negotiation && !m_codec.comPortAccepted())
                finishWait(QStringLiteral("%1 gave no answer to the COM-PORT-OPTION (RFC 2217) in %2; a raw TCP port "
                                          "is named tcp://%1")
                               .arg(m_address.hostAndPort(), limit));
            else
                finishWait(QStringLiteral("%1 did not read back the line settings in %2")
                               .arg(m_address.hostAndPort(), limit));
        });
        // Only the time left of the caller's deadline, not the full limit again.
        timer.start(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        QPointer<NetworkSerialControl> self(this);
        loop.exec();
        // The members are gone if the control was deleted in the loop, so nothing of this object
        // may be touched, not even to reset m_waitLoop.
        if (!self)
            return QStringLiteral("the control went away");
        m_waitLoop = nullptr;
    }
    m_wait = Wait::None;
    return m_waitFailure;
}

void NetworkSerialControl::finishWait(const QString &failure)
{
    // The first result wins: a disconnect that follows an error, or a timer that fires after the
    // answer, does not replace it.
    if (m_wait == Wait::None || m_waitDone)
        return;
    m_waitFailure = failure;
    m_waitDone = true;
    if (m_waitLoop)
        m_waitLoop->quit();
}

void NetworkSerialControl::sendLine(const LineSettings &line)
{
    // Both are set before the write, because writeRaw waits on the socket and answers may be read
    // during that wait. Four are expected: baud rate, data size, parity and stop size.
    m_asked = line;
    m_answersMissing = 4;
    writeRaw(TelnetCodec::setLineCommands(line));
}

void NetworkSerialControl::sendModemLines()
{
    // Control commands mean something only to a server that has accepted the option; earlier
    // changes of RTS and DTR are just kept and sent once it has.
    if (m_address.kind != NetworkAddress::Kind::Rfc2217 || !m_codec.comPortAccepted())
        return;
    writeRaw(TelnetCodec::setControlCommand(m_dtrEnable ? ComPort::DtrOn : ComPort::DtrOff)
             + TelnetCodec::setControlCommand(m_rtsEnable ? ComPort::RtsOn : ComPort::RtsOff));
}

// Compares what the server set with what was asked and names each difference; empty means that all
// agree, which finishWait takes as success. Asked for 9600 and answered with 19200, it reports "it
// set 19200 baud where 9600 was asked".
QString NetworkSerialControl::readBackMismatch() const
{
    QStringList kept;
    if (m_serverLine.baudRate != m_asked.baudRate)
        kept << QStringLiteral("%1 baud where %2 was asked").arg(m_serverLine.baudRate).arg(m_asked.baudRate);
    if (m_serverLine.dataBits != m_asked.dataBits)
        kept << QStringLiteral("%1 data bits where %2 were asked").arg(m_serverLine.dataBits).arg(m_asked.dataBits);
    if (m_serverLine.parity != m_asked.parity)
        kept << QStringLiteral("parity %1 where %2 was asked")
                    .arg(QString(QLatin1Char(m_serverLine.parity ? m_serverLine.parity : '?')), QString(QLatin1Char(m_asked.parity)));
    if (m_serverLine.stopBits != m_asked.stopBits)
        kept << QStringLiteral("stop size %1 where %2 was asked")
                    .arg(QString::number(TelnetCodec::stopSizeCode(m_serverLine.stopBits)),
                         QString::number(TelnetCodec::stopSizeCode(m_asked.stopBits)));
    if (kept.isEmpty())
        return QString();
    return QStringLiteral("the server refused the line settings: it set %1").arg(kept.join(QStringLiteral(", ")));
}

void NetworkSerialControl::socketReadyRead()
{
    readFromSocket();
}

void NetworkSerialControl::readFromSocket()
{
    if (!m_socket)
        return;
    const qsizetype before = m_input.size();
    // The limit is checked before each chunk, so the last one may carry the input past it. What is
    // left stays in the socket until the input is taken.
    while (m_socket && m_input.size() < MaxWaitingBytes && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = ReadCopyOf(*m_socket, ReadChunkBytes);
        if (m_address.kind == NetworkAddress::Kind::RawTcp) {
            m_input += chunk;
            continue;
        }
        // A command may be split between two chunks, so decoding goes through the one codec kept
        // for the connection.
        const TelnetCodec::Decoded decoded = m_codec.decode(chunk);
        m_input += decoded.data;
        if (!decoded.reply.isEmpty()) {
            try {
                writeRaw(decoded.reply);
            } catch (const SerialError &error) {
                // Turned into a line failure instead of an exception, since this often runs from
                // the socket's signal, where no caller waits to catch it.
                lineFailed(error.description());
                return;
            }
        }
        for (const ComPortNews &news : decoded.news)
            takeNews(news);
        if (m_codec.failed()) {
            lineFailed(m_codec.failure());
            return;
        }
    }
    // Measured against the size at the start, so chunks with nothing but telnet commands raise no
    // event. Before m_open is set, openPort announces the input itself.
    if (m_input.size() > before && m_open) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

void NetworkSerialControl::takeNews(const ComPortNews &news)
{
    auto answered = [this] {
        // Counts answers without telling them apart. Nothing is missing until sendLine has run, so
        // values the server sends unasked before that cannot end a wait; the comparison is made at
        // the last one.
        if (m_answersMissing > 0 && --m_answersMissing == 0 && (m_wait == Wait::Negotiation || m_wait == Wait::ReadBack))
            finishWait(readBackMismatch());
    };
    switch (news.kind) {
    case ComPortNews::Kind::OptionAccepted:
        // The settings can be sent only now that the server takes the option. Outside the
        // negotiation an acceptance changes nothing, so a repeated one does not send them again.
        if (news.value == Telnet::ComPortOption && m_wait == Wait::Negotiation) {
            sendLine(m_asked);
            sendModemLines();
        }
        return;
    case ComPortNews::Kind::OptionRefused:
        if (news.value == Telnet::ComPortOption)
            lineFailed(QStringLiteral("the server refused the COM-PORT-OPTION (RFC 2217): it sent %1; a raw TCP "
                                      "port is named tcp://%2")
                           .arg(news.text, m_address.hostAndPort()));
        return;
    case ComPortNews::Kind::BaudRate:
        // Clamped, since a value above INT_MAX would turn negative in qint32; clamped it still
        // differs from the rate asked for and is reported as a mismatch.
        m_serverLine.baudRate = qint32(qMin<quint32>(news.value, quint32(INT_MAX)));
        answered();
        return;
    case ComPortNews::Kind::DataSize:
        m_serverLine.dataBits = int(news.value);
        answered();
        return;
    case ComPortNews::Kind::Parity:
        // An unknown code becomes a parity that matches no request, and the mismatch text shows it
        // as "?".
        m_serverLine.parity = TelnetCodec::parityOf(news.value).value_or('\0');
        answered();
        return;
    case ComPortNews::Kind::StopSize:
        m_serverLine.stopBits = TelnetCodec::stopBitsOf(news.value).value_or(LineSettings::StopBits(0));
        answered();
        return;
    case ComPortNews::Kind::LineState:
        m_lineState = quint8(news.value);
        return;
    case ComPortNews::Kind::ModemState:
        m_modemState = quint8(news.value);
        return;
    case ComPortNews::Kind::Control:
    case ComPortNews::Kind::Signature:
        return;
    }
}

void NetworkSerialControl::socketError(QAbstractSocket::SocketError error)
{
    lineFailed(causeOf(error));
}

void NetworkSerialControl::socketDisconnected()
{
    lineFailed(QStringLiteral("the server closed the connection"));
}

QString NetworkSerialControl::causeOf(QAbstractSocket::SocketError error) const
{
    const QString server = m_address.hostAndPort();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("%1: connection refused").arg(server);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the host %1 is not known").arg(m_address.host);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no answer from %1 in %2").arg(m_address.host, inSeconds(m_connectTimeoutMs));
    case QAbstractSocket::NetworkError:
        return QStringLiteral("%1: the network failed (%2)").arg(server, m_socket ? m_socket->errorString() : QString());
    default:
        break;
    }
    const QString text = m_socket ? m_socket->errorString() : QString();
    // The switch has no case of its own for a reset, so it is told from the error text.
    if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive))
        return QStringLiteral("%1: the connection was reset").arg(server);
    return QStringLiteral("%1: %2").arg(server, text);
}

// The one place where failures of the connection arrive. During a wait the cause becomes the
// result of that wait, and the waiting call throws it; otherwise an open line is marked as lost.
void NetworkSerialControl::lineFailed(const QString &cause)
{
    if (m_wait != Wait::None) {
        finishWait(cause);
        return;
    }
    // One break can give both an error and a disconnect signal. The first cause is kept and a
    // single loss is queued.
    if (!m_open || m_lossPending)
        return;
    m_lossPending = true;
    m_lossReason = cause;
    // Closed from the event loop, not inside the socket's own signal.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] { handleLoss(generation); }, Qt::QueuedConnection);
}

void NetworkSerialControl::handleLoss(quint64 generation)
{
    // Between the queueing and this call the port may have been closed, or closed and opened
    // again; the loss then concerns a connection that no longer exists.
    if (generation != m_generation || !m_lossPending || !m_open)
        return;
    const PortLoss loss{m_address.name(), m_lossReason};
    closePort();
    // Set after closePort and before the signals, so that a handler finds the port closed and
    // reads this event and its loss.
    m_event = CommEvents::comEvDeviceLost;
    m_eventLoss = loss;
    QPointer<NetworkSerialControl> self(this);
    emit DeviceLost(loss);
    // A handler of DeviceLost may delete the control.
    if (self)
        emit OnComm();
}

void NetworkSerialControl::closePort()
{
    finishWait(QStringLiteral("the port was closed"));
    // Cleared before the last read, so that this read schedules no event of its own and a failure
    // in it is not queued as a loss.
    m_open = false;
    // Read from the line is read: it goes to whoever takes the input next.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        readFromSocket();
    m_lossPending = false;
    if (m_socket) {
        m_socket->disconnect(this);
        // A live connection sends what is buffered and closes in order; one that is still
        // connecting or already broken is dropped at once.
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->flush();
            m_socket->disconnectFromHost();
        } else {
            m_socket->abort();
        }
        m_socket.release()->deleteLater();
    }
    m_unannounced = false;
    // Remaining input is announced again even if an event was raised for it before, but
    // dispatchReceive still wants the threshold met; a shorter rest stays in m_input for whoever
    // asks.
    if (!m_input.isEmpty() && m_threshold > 0) {
        m_unannounced = true;
        scheduleDispatch();
    }
}

void NetworkSerialControl::scheduleDispatch()
{
    // Several arrivals before the event loop runs share one queued call, which sees all their
    // bytes together.
    if (m_dispatchPending)
        return;
    m_dispatchPending = true;
    QMetaObject::invokeMethod(this, [this] { dispatchReceive(); }, Qt::QueuedConnection);
}

void NetworkSerialControl::dispatchReceive()
{
    m_dispatchPending = false;
    // m_unannounced stays set when the input is too short. With a threshold of 8, 5 bytes raise
    // nothing; 4 more make 9 and raise one event.
    if (m_threshold <= 0 || !m_unannounced || m_input.size() < m_threshold)
        return;
    m_unannounced = false;
    m_event = CommEvents::comEvReceive;

    QPointer<NetworkSerialControl> self(this);
    emit OnComm();
    // The handler may have deleted the control.
    if (!self)
        return;
    // Only input that came during the handler leads to another event. Bytes it chose to leave do
    // not, or a handler that reads nothing would be called without end.
    if (m_unannounced && m_input.size() >= qMax<qint16>(m_threshold, 1))
        scheduleDispatch();
}
