// The network serial control against a small server of the tests' own on
// 127.0.0.1: the RFC 2217 line set and read back, IAC in the data both ways,
// the raw line, every kind of loss with its cause, refusals, odd and hostile
// servers, bad names, and a connect that leaves the event loop running.

#include "link/deviceserialcontrol.h"
#include "link/networkserialcontrol.h"
#include "link/telnetcodec.h"
#include "tests/network/telnettestserver.h"
#include "tests/support/ptypair.h"
#include "tests/support/waitfor.h"

#include <QSignalSpy>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace Telnet;

// Far beyond what the loopback needs, so that a loaded machine never fails a
// test that expects the open to succeed.
constexpr int GenerousMs = 20000;
// The bound of the opens that are meant to run out.
constexpr int ShortMs = 400;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

PortMap mapFirstPortTo(const QString &device)
{
    PortMap map;
    map.setDevice(1, device);
    return map;
}

QString rfc2217(quint16 port)
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
}

LineSettings lineOf(const QByteArray &text)
{
    LineSettings line;
    const bool parsed = ParseLineSettings(text, LineRange::serialLine(), &line);
    Q_ASSERT(parsed);
    Q_UNUSED(parsed);
    return line;
}

// What the open failed with, or nothing when it opened.
std::optional<QString> openFailure(SerialControl &control, const QByteArray &settings = "9600,e,7,1")
{
    try {
        control.setSettings(lineOf(settings));
        control.setRThreshold(1);
        control.setPortOpen(true);
    } catch (const SerialError &error) {
        return error.description();
    }
    return std::nullopt;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A listening socket whose queue is full: a further connect hangs.
class FullListener {
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int &client : m_clients) {
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
    }
    ~FullListener()
    {
        for (int client : m_clients)
            ::close(client);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_clients[3] = {-1, -1, -1};
    quint16 m_port = 0;
};

} // namespace

class TestNetworkLine : public QObject {
    Q_OBJECT

private slots:
    void rfc2217SetsTheLineAtOpen();
    void iacIsDataBothWays();
    void settingsChangeOnTheOpenLine();
    void settingsTheServerRefuses();
    void modemAndLineStateTaken();
    void rawLineHasTheServersSettings();
    void openFailures_data();
    void openFailures();
    void losses_data();
    void losses();
    void badNamesOpenNothing_data();
    void badNamesOpenNothing();
    void connectLeavesTheEventLoopRunning();
    void portCloseCancelsTheConnect();
    void floodIsHeldBack();
    void deviceControlTakesTheKindOfTheName();
};

void TestNetworkLine::rfc2217SetsTheLineAtOpen()
{
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    control.setDTREnable(true);
    control.setRTSEnable(true);
    const std::optional<QString> failure = openFailure(control, "19200,o,8,2");
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QVERIFY(control.PortOpen());
    QCOMPARE(control.Settings().text(), QByteArray("19200,o,8,2"));

    // Baud rate, data size, parity, stop size, then DTR and RTS.
    const QList<TelnetTestServer::Command> commands = server.commands();
    QCOMPARE(commands.size(), 6);
    QCOMPARE(commands.at(0).code, ComPort::SetBaudRate);
    QCOMPARE(commands.at(0).value, bytes({0, 0, 0x4B, 0x00}));
    QCOMPARE(commands.at(1).value, bytes({8}));
    QCOMPARE(commands.at(2).value, bytes({2}));
    QCOMPARE(commands.at(3).value, bytes({2}));
    QCOMPARE(commands.at(4).value, bytes({ComPort::DtrOn}));
    QCOMPARE(commands.at(5).value, bytes({ComPort::RtsOn}));
    QCOMPARE(control.serverLine().text(), QByteArray("19200,o,8,2"));
    // Nothing of the line's characters before the host sends some.
    QCOMPARE(server.data(), QByteArray());
}

void TestNetworkLine::iacIsDataBothWays()
{
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));

    // A frame whose BCC is 0xFF goes out with the IAC doubled and arrives whole.
    const QByteArray frame = bytes({0x02, 'R', 'S', 0xFF, 0x03, 0xFF});
    const qsizetype before = server.received().size();
    control.Output(frame);
    QVERIFY2(waitFor([&] { return server.data() == frame; }, GenerousMs), "the frame at the server");
    QCOMPARE(server.received().mid(before), bytes({0x02, 'R', 'S', IAC, IAC, 0x03, IAC, IAC}));

    // And back: IAC IAC from the server is one 0xFF, with a receive event.
    QSignalSpy events(&control, &SerialControl::OnComm);
    server.send(bytes({0x06, IAC, IAC, IAC, NOP, 0x05}));
    QVERIFY2(waitFor([&] { return control.InBufferCount() == 3 && !events.isEmpty(); }, GenerousMs),
             "three characters and their receive event");
    QCOMPARE(control.CommEvent(), CommEvents::comEvReceive);
    QCOMPARE(control.Input(), bytes({0x06, 0xFF, 0x05}));
}

void TestNetworkLine::settingsChangeOnTheOpenLine()
{
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));
    const qsizetype before = server.commands().size();
    control.setSettings(lineOf("4800,n,8,1"));
    QCOMPARE(control.Settings().text(), QByteArray("4800,n,8,1"));
    QCOMPARE(control.serverLine().text(), QByteArray("4800,n,8,1"));
    const QList<TelnetTestServer::Command> sent = server.commands().mid(before);
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(0).value, bytes({0, 0, 0x12, 0xC0}));
    QCOMPARE(sent.at(2).value, bytes({1}));
}

void TestNetworkLine::settingsTheServerRefuses()
{
    // A server that keeps 8 data bits where 7 are asked: the open fails with
    // what it set, and the connection is closed.
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    server.setDataSizeAnswer(8);
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QCOMPARE(openFailure(control, "9600,e,7,1"),
             QStringLiteral("Cannot open %1: the server refused the line settings: it set 8 data bits where 7 were asked")
                 .arg(rfc2217(server.port())));
    QVERIFY(!control.PortOpen());
    QVERIFY2(waitFor([&] { return !server.hasClient(); }, GenerousMs), "the connection closed");
    QCOMPARE(server.data(), QByteArray());

    // On an open line the change is refused and the line set back.
    server.setDataSizeAnswer(0);
    QVERIFY(!openFailure(control, "9600,e,8,1"));
    server.setDataSizeAnswer(8);
    try {
        control.setSettings(lineOf("9600,e,7,1"));
        QFAIL("the refused change was taken");
    } catch (const SerialError &error) {
        QCOMPARE(error.description(),
                 QStringLiteral("Cannot use the settings \"9600,e,7,1\" on %1: the server refused the line settings: "
                                "it set 8 data bits where 7 were asked")
                     .arg(rfc2217(server.port())));
    }
    QCOMPARE(control.Settings().text(), QByteArray("9600,e,8,1"));
    QVERIFY(control.PortOpen());
    // Two opens of six commands, the refused four, then the four that set the line back.
    QVERIFY2(waitFor([&] { return server.commands().size() == 6 + 6 + 4 + 4; }, GenerousMs), "the line set back");
    const QList<TelnetTestServer::Command> commands = server.commands();
    QCOMPARE(commands.constLast().code, ComPort::SetStopSize);
    QCOMPARE(commands.at(commands.size() - 3).value, bytes({8})); // the data size set back
}

void TestNetworkLine::modemAndLineStateTaken()
{
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));
    server.send(bytes({IAC, SB, ComPortOption, 107, 0xB0, IAC, SE, 0x06, IAC, SB, ComPortOption, 106, 0x60, IAC, SE}));
    QVERIFY2(waitFor([&] { return control.InBufferCount() == 1; }, GenerousMs), "the ACK between the notices");
    QCOMPARE(control.Input(), bytes({0x06}));
    QCOMPARE(control.modemState(), quint8(0xB0));
    QCOMPARE(control.lineState(), quint8(0x60));
}

void TestNetworkLine::rawLineHasTheServersSettings()
{
    TelnetTestServer server(TelnetTestServer::Mode::Raw);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    control.setDTREnable(true);
    QVERIFY(!openFailure(control, "19200,n,8,1"));
    QCOMPARE(control.SettingsShown(), QByteArray("set by the server"));
    control.Output(bytes({0x05, 0xFF}));
    QVERIFY2(waitFor([&] { return server.received().size() >= 2; }, GenerousMs), "the bytes at the server");
    // No telnet at all: the bytes as they are.
    QCOMPARE(server.received(), bytes({0x05, 0xFF}));
    server.send(bytes({0x06, 0xFF}));
    QVERIFY2(waitFor([&] { return control.InBufferCount() == 2; }, GenerousMs), "the answer");
    QCOMPARE(control.Input(), bytes({0x06, 0xFF}));
    control.setPortOpen(false);
    QCOMPARE(control.SettingsShown(), QByteArray("19200,n,8,1"));
}

void TestNetworkLine::openFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause"); // %1 the server's port

    QTest::newRow("connection refused") << 0 << QStringLiteral("127.0.0.1:%1: connection refused");
    QTest::newRow("connect times out") << 1 << QStringLiteral("no answer from 127.0.0.1 in 0.4 s");
    QTest::newRow("option refused")
        << 2 << QStringLiteral("the server refused the COM-PORT-OPTION (RFC 2217): it sent DONT COM-PORT-OPTION; a raw "
                               "TCP port is named tcp://127.0.0.1:%1");
    QTest::newRow("no telnet at all")
        << 3 << QStringLiteral("127.0.0.1:%1 gave no answer to the COM-PORT-OPTION (RFC 2217) in 0.4 s; a raw TCP port is "
                               "named tcp://127.0.0.1:%1");
    QTest::newRow("garbage negotiation") << 4 << QStringLiteral("the server sent IAC 0x07, which is no telnet command");
    QTest::newRow("negotiation flood")
        << 5 << QStringLiteral("the server keeps negotiating telnet options (more than 1000 times)");
    QTest::newRow("endless subnegotiation")
        << 6 << QStringLiteral("the server sent a telnet subnegotiation longer than 64 bytes");
}

void TestNetworkLine::openFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, cause);

    std::optional<FullListener> full;
    TelnetTestServer server(kind == 2 ? TelnetTestServer::Mode::RefuseComPort : TelnetTestServer::Mode::Silent);
    quint16 port = 0;
    if (kind == 0) {
        port = closedPort();
    } else if (kind == 1) {
        full.emplace();
        port = full->port();
    } else {
        QVERIFY(server.listen());
        port = server.port();
        if (kind == 4)
            server.setGreeting(bytes({IAC, DO, Binary, IAC, 0x07}));
        if (kind == 5) {
            QByteArray flood;
            for (int i = 0; i < 600; ++i)
                flood += bytes({IAC, DO, SuppressGoAhead, IAC, DONT, SuppressGoAhead});
            server.setGreeting(flood);
        }
        if (kind == 6)
            server.setGreeting(bytes({IAC, SB, ComPortOption, 101}) + QByteArray(100000, '\x01'));
    }
    NetworkSerialControl control(mapFirstPortTo(rfc2217(port)));
    control.setConnectTimeoutMs(kind == 1 || kind == 3 ? ShortMs : GenerousMs);
    if (cause.contains(QLatin1String("%1")))
        cause = cause.arg(port);
    QCOMPARE(openFailure(control), QStringLiteral("Cannot open %1: ").arg(rfc2217(port)) + cause);
    QVERIFY(!control.PortOpen());
    // Nothing of the line went to a port that did not open.
    QCOMPARE(server.data(), QByteArray());
    try {
        control.Output("\x05");
        QFAIL("a write to a port that did not open was taken");
    } catch (const SerialError &error) {
        QCOMPARE(error.description(), QStringLiteral("Cannot write to %1: the port is closed").arg(rfc2217(port)));
    }
}

void TestNetworkLine::losses_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("closed by the server") << 0 << QStringLiteral("the server closed the connection");
    QTest::newRow("reset by the server") << 1 << QStringLiteral("the server closed the connection");
    QTest::newRow("garbage after the open") << 2 << QStringLiteral("the server sent IAC 0x00, which is no telnet command");
}

void TestNetworkLine::losses()
{
    QFETCH(int, kind);
    QFETCH(QString, cause);
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));

    QSignalSpy lost(&control, &SerialControl::DeviceLost);
    int eventAtLoss = 0;
    connect(&control, &SerialControl::DeviceLost, this, [&] { eventAtLoss = control.CommEvent(); });
    // What came just before the loss is still the line's.
    server.send(bytes({0x06}));
    QVERIFY2(waitFor([&] { return control.InBufferCount() == 1; }, GenerousMs), "the ACK");
    if (kind == 0)
        server.closeClient();
    else if (kind == 1)
        server.resetClient();
    else
        server.send(bytes({IAC, 0x00}));
    QVERIFY2(waitFor([&] { return !lost.isEmpty(); }, GenerousMs), "the loss");
    QTest::qWait(50);
    QCOMPARE(lost.size(), 1);
    const QString description = QStringLiteral("Lost %1: %2").arg(rfc2217(server.port()), cause);
    QCOMPARE(lost.constFirst().constFirst().value<PortLoss>().description(), description);
    QVERIFY(!control.PortOpen());
    QCOMPARE(eventAtLoss, CommEvents::comEvDeviceLost);
    QCOMPARE(control.EventLoss().description(), description);
    QCOMPARE(control.Input(), bytes({0x06}));

    // And it opens again.
    QVERIFY(!openFailure(control));
    QVERIFY(control.PortOpen());
    QCOMPARE(server.connections(), 2);
}

void TestNetworkLine::badNamesOpenNothing_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");
    QTest::newRow("no port") << QStringLiteral("rfc2217://127.0.0.1")
                             << QStringLiteral("Cannot open rfc2217://127.0.0.1 has no port: write rfc2217://127.0.0.1:PORT");
    QTest::newRow("port out of range") << QStringLiteral("tcp://127.0.0.1:70000")
                                       << QStringLiteral("Cannot open tcp://127.0.0.1:70000: the port 70000 is outside 1 to 65535");
}

void TestNetworkLine::badNamesOpenNothing()
{
    QFETCH(QString, device);
    DeviceSerialControl control(mapFirstPortTo(device));
    QTEST(openFailure(control).value_or(QString()), "error");
    QVERIFY(!control.PortOpen());
}

void TestNetworkLine::connectLeavesTheEventLoopRunning()
{
    // While the connect waits, timers and other events go on: a window stays alive.
    FullListener full;
    NetworkSerialControl control(mapFirstPortTo(rfc2217(full.port())));
    control.setConnectTimeoutMs(ShortMs);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    bool connectingSeen = false;
    QTimer::singleShot(50, [&] { connectingSeen = control.connecting() && !control.PortOpen(); });
    QVERIFY(openFailure(control));
    QVERIFY(connectingSeen);
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("only %1 timer events during the connect").arg(ticks)));
    QVERIFY(!control.connecting());
}

void TestNetworkLine::portCloseCancelsTheConnect()
{
    FullListener full;
    NetworkSerialControl control(mapFirstPortTo(rfc2217(full.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QTimer::singleShot(50, [&] { control.setPortOpen(false); });
    QElapsedTimer took;
    took.start();
    QCOMPARE(openFailure(control), QStringLiteral("Cannot open %1: the open was cancelled").arg(rfc2217(full.port())));
    QVERIFY(took.elapsed() < GenerousMs);
    QVERIFY(!control.PortOpen());
}

void TestNetworkLine::floodIsHeldBack()
{
    // A server that sends far more than anyone reads: the control keeps at
    // most its bound waiting, and every byte still arrives once read.
    TelnetTestServer server(TelnetTestServer::Mode::Raw);
    QVERIFY(server.listen());
    NetworkSerialControl control(mapFirstPortTo(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port())));
    control.setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));
    const qsizetype total = 8 * NetworkSerialControl::MaxWaitingBytes;
    server.send(QByteArray(total, 'x'));
    QTest::qWait(300);
    QVERIFY2(control.InBufferCount() <= NetworkSerialControl::MaxWaitingBytes + 64 * 1024,
             qPrintable(QStringLiteral("%1 bytes waiting").arg(control.InBufferCount())));
    qsizetype taken = 0;
    QVERIFY2(waitFor([&] {
                 taken += control.Input().size();
                 return taken >= total;
             }, GenerousMs),
             qPrintable(QStringLiteral("%1 of %2 bytes read").arg(taken).arg(total)));
    QCOMPARE(taken, total);
}

void TestNetworkLine::deviceControlTakesTheKindOfTheName()
{
    TelnetTestServer server(TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    DeviceSerialControl control(mapFirstPortTo(rfc2217(server.port())));
    control.networkLines().setConnectTimeoutMs(GenerousMs);
    QVERIFY(!openFailure(control));
    QVERIFY(control.networkLines().PortOpen());
    QVERIFY(!control.serialDevices().PortOpen());
    control.setPortOpen(false);
    QVERIFY(!server.commands().isEmpty());

    control.setPortMap(mapFirstPortTo(pty.slavePath()));
    const std::optional<QString> failure = openFailure(control);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QVERIFY(control.serialDevices().PortOpen());
    QVERIFY(!control.networkLines().PortOpen());
    QCOMPARE(control.Settings().text(), QByteArray("9600,e,7,1"));
    control.Output("\x05");
    QCOMPARE(pty.readMaster(1, GenerousMs), QByteArray("\x05"));
}

QTEST_GUILESS_MAIN(TestNetworkLine)
#include "tst_networkline.moc"
