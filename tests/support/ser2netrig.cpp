/*
 * Runs a real ser2net as a child process that offers serial devices on local TCP ports. Devices
 * are added first; start() then gives each a port, writes the config, launches the program and
 * waits until every port takes a connection. After that deviceName() gives the address to open,
 * and stop() or the destructor ends the process. What the program prints is gathered in m_output,
 * which also goes into the error text when a start fails.
 */
#include "tests/support/ser2netrig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// A port on 127.0.0.1 that nothing listens on now.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the number for
    // ser2net to bind; 0 means that none could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool takesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

} // namespace

Ser2NetRig::~Ser2NetRig()
{
    stop();
}

// The returned index is what deviceName() takes. Call it before start(), which writes the config
// from the list as it then is.
int Ser2NetRig::add(Mode mode, const QString &device, const QString &settings)
{
    Connection connection;
    connection.mode = mode;
    connection.device = device;
    connection.settings = settings;
    m_connections << connection;
    return int(m_connections.size() - 1);
}

QString Ser2NetRig::configText() const
{
    // ser2net 4 reads YAML: one connection per device; "local" ignores the
    // modem lines (a pty has none). chardelay off: by default ser2net holds
    // what the device sent for two character times before it sends it on,
    // which lengthens every block the tool waits for.
    QString text = QStringLiteral("%YAML 1.1\n---\n");
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        const Connection &c = m_connections.at(i);
        text += QStringLiteral("connection: &unit%1\n"
                               "  accepter: %2\n"
                               "  connector: serialdev,%3,%4,local\n"
                               "  options:\n"
                               "    kickolduser: true\n"
                               "    chardelay: %5\n")
                    .arg(i)
                    .arg((c.mode == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1")
                                                  : QStringLiteral("tcp,127.0.0.1,%1"))
                             .arg(c.port))
                    .arg(c.device, c.settings, c.charDelay ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return text;
}

bool Ser2NetRig::start(int boundMs, QString *error)
{
    // With folders given, findExecutable searches these and not PATH, which often lacks /usr/sbin
    // for an ordinary user.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (program.isEmpty()) {
        *error = QStringLiteral("ser2net is not installed (scripts/install-deps installs it)");
        return false;
    }
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no folder for the ser2net config");
        return false;
    }
    // A port once chosen is kept, so device names stay the same over a stop() and a new start().
    for (Connection &c : m_connections)
        if (c.port == 0)
            c.port = freePort();
    const QString configPath = m_folder.filePath(QStringLiteral("ser2net.yaml"));
    QFile config(configPath);
    // flush() makes a buffered write that fails, as on a full disk, show here and not as a
    // puzzling ser2net error.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) || config.write(configText().toUtf8()) < 0
        || !config.flush()) {
        *error = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    config.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -n: in the foreground; -u: no UUCP lock files (the test's ptys need none).
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), configPath,
                              QStringLiteral("-P"), m_folder.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(boundMs)) {
        *error = QStringLiteral("ser2net did not start: %1").arg(m_process.errorString());
        return false;
    }
    // Also true when the process has ended, so that the wait does not run to its bound for
    // nothing; the state check after the loop tells the two cases apart.
    auto ready = [this] {
        if (m_process.state() != QProcess::Running)
            return true;
        for (const Connection &c : std::as_const(m_connections))
            if (!takesConnections(c.port))
                return false;
        return true;
    };
    // The bound starts anew after waitForStarted(), so the whole start may take longer than
    // boundMs. The ports are tried once before the loop, even with a bound of 0.
    const QDeadlineTimer bound(boundMs);
    bool listening = ready();
    while (!listening && !bound.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
        listening = ready();
    }
    if (!listening || m_process.state() != QProcess::Running) {
        *error = QStringLiteral("ser2net does not listen on its ports within %1 ms: %2\nits config:\n%3")
                     .arg(boundMs).arg(QString::fromLocal8Bit(output()), configText());
        stop();
        return false;
    }
    return true;
}

// Does nothing when the process is not running, so it may be called again, as the destructor does.
// Otherwise it asks the program to end, kills it after 5 seconds, and reads the output last to
// keep the final messages.
void Ser2NetRig::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAll();
}

// Meaningful only after start(), which chooses the port.
QString Ser2NetRig::deviceName(int index) const
{
    const Connection &c = m_connections.at(index);
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(c.mode == Mode::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
        .arg(c.port);
}

QByteArray Ser2NetRig::output()
{
    // readAll() empties the process's buffer, so the text is added to what earlier calls took.
    m_output += m_process.readAll();
    return m_output;
}
