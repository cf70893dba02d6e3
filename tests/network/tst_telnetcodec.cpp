// The telnet and COM-PORT-OPTION machine without a socket, and the network
// device names: what bytes from a server hold, what goes back, and which
// servers have failed.

#include "link/networkaddress.h"
#include "link/telnetcodec.h"

#include <QtTest>

namespace {

// Takes ints so that protocol constants, characters and plain numbers can stand in one list. The
// cast keeps the low eight bits: 255 becomes the single byte 0xFF.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

using namespace Telnet;

// The server's answer to one COM-PORT command, value bytes escaped.
QByteArray answer(quint8 command, const QByteArray &value)
{
    // A server answers with the client's command number plus the offset: SET-BAUDRATE is 1 from
    // the client and 101 from the server.
    QByteArray out = bytes({IAC, SB, ComPortOption, command + ComPort::ServerOffset});
    // Doubles each 0xFF, as a lone one would start a telnet command inside the value: 00 01 C2 FF
    // goes out as 00 01 C2 FF FF. The cast is needed because char may be signed, and then 0xFF
    // would compare as -1.
    for (char c : value) {
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
    }
    return out + bytes({IAC, SE});
}

// A codec past the opening, with the server's greeting of ser2net 4 taken.
TelnetCodec negotiated()
{
    // The opening has to come first, so that the greeting counts as the answer to the client's own
    // requests. The reply and news of the greeting are dropped; tests that use this codec see only
    // what follows.
    TelnetCodec codec;
    codec.opening();
    codec.decode(bytes({IAC, WILL, SuppressGoAhead, IAC, DO, SuppressGoAhead, IAC, WILL, Echo, IAC, DONT, Echo,
                        IAC, DO, Binary, IAC, WILL, Binary, IAC, DO, ComPortOption}));
    return codec;
}

// Keeps the kinds in order and leaves out values and texts, enough to compare two runs over the
// same bytes.
QList<ComPortNews::Kind> kinds(const QList<ComPortNews> &news)
{
    QList<ComPortNews::Kind> out;
    for (const ComPortNews &n : news)
        out << n.kind;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(ComPortNews::Kind)

class TestTelnetCodec : public QObject {
    Q_OBJECT

private slots:
    void openingAsksForTheOptions();
    void greetingOfSer2Net();
    void dataUnescaped_data();
    void dataUnescaped();
    void dataEscaped_data();
    void dataEscaped();
    void splitAnywhere();
    void lineCommands();
    void answersReadBack_data();
    void answersReadBack();
    void refusalNamesWhatWasRefused_data();
    void refusalNamesWhatWasRefused();
    void unwantedOptionRefusedOnce();
    void brokenServers_data();
    void brokenServers();
    void nothingAfterAFailure();
    void signatureAnswered();

    void addresses_data();
    void addresses();
    void badAddresses_data();
    void badAddresses();
};

// The client offers three options with WILL and asks for two with DO. COM-PORT-OPTION is only
// offered, as it is the client that sends the commands.
void TestTelnetCodec::openingAsksForTheOptions()
{
    TelnetCodec codec;
    QCOMPARE(codec.opening(), bytes({IAC, WILL, Binary, IAC, WILL, SuppressGoAhead, IAC, WILL, ComPortOption,
                                     IAC, DO, Binary, IAC, DO, SuppressGoAhead}));
    // Asked once: a second opening asks for nothing.
    QCOMPARE(codec.opening(), QByteArray());
    // Offering the option is not enough; it counts as accepted only when the server answers DO.
    QVERIFY(!codec.comPortAccepted());
}

void TestTelnetCodec::greetingOfSer2Net()
{
    // What ser2net 4.3 sends when a client connects to telnet(rfc2217), crossed
    // with the client's own opening: every option settles without an answer
    // but the refusal of ECHO.
    TelnetCodec codec;
    codec.opening();
    const TelnetCodec::Decoded decoded =
        codec.decode(bytes({IAC, WILL, SuppressGoAhead, IAC, DO, SuppressGoAhead, IAC, WILL, Echo, IAC, DONT, Echo,
                            IAC, DO, Binary, IAC, WILL, Binary, IAC, DO, ComPortOption}));
    // ECHO is the one thing the client did not ask for, so WILL ECHO gets DONT. DONT ECHO asks for
    // what is already so and gets no answer.
    QCOMPARE(decoded.reply, bytes({IAC, DONT, Echo}));
    QCOMPARE(decoded.data, QByteArray());
    QVERIFY(codec.comPortAccepted());
    QVERIFY(!codec.failed());
    int accepted = 0;
    for (const ComPortNews &news : decoded.news)
        accepted += news.kind == ComPortNews::Kind::OptionAccepted ? 1 : 0;
    // One for each request of the opening: DO for BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION,
    // and WILL for BINARY and SUPPRESS-GO-AHEAD.
    QCOMPARE(accepted, 5);
}

// Each row is what the server sends and what must be left as data once the telnet parts are taken
// out.
void TestTelnetCodec::dataUnescaped_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");

    // The literal is split after \x02 because D is a hex digit and would otherwise become part of
    // the escape. STX, four characters and ETX make the length of 6.
    QTest::newRow("plain") << QByteArray("\x02" "DR12\x03", 6) << QByteArray("\x02" "DR12\x03", 6);
    QTest::newRow("IAC IAC is one 0xFF (a BCC)") << bytes({0x02, 'D', 'A', 0x03, IAC, IAC}) << bytes({0x02, 'D', 'A', 0x03, 0xFF});
    QTest::newRow("two 0xFF") << bytes({IAC, IAC, IAC, IAC}) << bytes({0xFF, 0xFF});
    // Outside BINARY a NUL after CR is only padding. Here the server has agreed to send BINARY, so
    // the NUL is data and has to stay.
    QTest::newRow("CR NUL kept in BINARY") << bytes({0x06, 0x0D, 0x00}) << bytes({0x06, 0x0D, 0x00});
    QTest::newRow("NOP inside the data") << bytes({0x06, IAC, NOP, 0x05}) << bytes({0x06, 0x05});
    QTest::newRow("negotiation inside the data") << bytes({0x06, IAC, DO, SuppressGoAhead, 0x05}) << bytes({0x06, 0x05});
    // A notification may arrive between two data bytes. It goes to the news, and the bytes on
    // either side join up as 06 04.
    QTest::newRow("line state inside the data")
        << bytes({0x06}) + answer(ComPort::NotifyLineState, bytes({0x60})) + bytes({0x04}) << bytes({0x06, 0x04});
}

void TestTelnetCodec::dataUnescaped()
{
    QFETCH(QByteArray, wire);
    TelnetCodec codec = negotiated();
    const TelnetCodec::Decoded decoded = codec.decode(wire);
    QTEST(decoded.data, "data");
    QVERIFY(!codec.failed());
}

// The binary column tells whether the server accepted BINARY from the client, which decides how a
// CR is sent.
void TestTelnetCodec::dataEscaped_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("plain") << true << QByteArray("\x05") << QByteArray("\x05");
    // A BCC can be 0xFF. It is doubled on the wire in either mode, or the server would read it as
    // the start of a command.
    QTest::newRow("0xFF doubled") << true << bytes({0x02, 'R', 'S', 0x03, 0xFF}) << bytes({0x02, 'R', 'S', 0x03, IAC, IAC});
    QTest::newRow("CR alone in BINARY") << true << bytes({0x06, 0x0D}) << bytes({0x06, 0x0D});
    // Without BINARY a CR has to be followed by LF or NUL, so a CR at the end gets a NUL. In the
    // next row the LF is already there and nothing is added.
    QTest::newRow("CR alone, not BINARY") << false << bytes({0x06, 0x0D}) << bytes({0x06, 0x0D, 0x00});
    QTest::newRow("CR LF, not BINARY") << false << bytes({0x0D, 0x0A}) << bytes({0x0D, 0x0A});
}

void TestTelnetCodec::dataEscaped()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, data);
    TelnetCodec codec;
    codec.opening();
    // DO or DONT from the server settles what the client may send; WILL or WONT would concern the
    // other direction, which encodeData() does not serve.
    codec.decode(binary ? bytes({IAC, DO, Binary}) : bytes({IAC, DONT, Binary}));
    QTEST(codec.encodeData(data), "wire");
}

// A socket may hand over bytes cut at any place, so the codec has to keep its state between calls.
// The wire holds an escaped 0xFF, two answers, a NOP and a CR NUL, so that the cuts fall inside
// each of them.
void TestTelnetCodec::splitAnywhere()
{
    // The same bytes in pieces of every size give the same data and news.
    const QByteArray wire = bytes({0x02, IAC, IAC, 0x03}) + answer(ComPort::SetBaudRate, bytes({0, 0, 0x25, 0x80}))
                          + bytes({IAC, NOP, 0x0D, 0x00, 0x06}) + answer(ComPort::SetDataSize, bytes({7}));
    TelnetCodec whole = negotiated();
    const TelnetCodec::Decoded all = whole.decode(wire);
    // With pieces of 1 byte every IAC is parted from the byte after it; sizes 2 to 5 move the cuts
    // to other places.
    for (int piece = 1; piece <= 5; ++piece) {
        TelnetCodec codec = negotiated();
        QByteArray data;
        QList<ComPortNews::Kind> news;
        // mid() returns a shorter last piece when fewer bytes are left, so nothing is lost or read
        // past the end.
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            const TelnetCodec::Decoded decoded = codec.decode(wire.mid(at, piece));
            data += decoded.data;
            news += kinds(decoded.news);
        }
        QCOMPARE(data, all.data);
        QCOMPARE(news, kinds(all.news));
        QVERIFY(!codec.failed());
    }
    // The loop only proves that pieces and whole agree. This fixes what the data must be: one 0xFF
    // from the pair, CR NUL kept, NOP and answers gone.
    QCOMPARE(all.data, bytes({0x02, 0xFF, 0x03, 0x0D, 0x00, 0x06}));
}

void TestTelnetCodec::lineCommands()
{
    LineSettings line;
    line.baudRate = 9600;
    line.parity = 'e';
    line.dataBits = 7;
    line.stopBits = LineSettings::OneStop;
    // Four commands in the order baud rate, data size, parity, stop size. 9600 is 0x2580, sent as
    // four bytes with the highest first: 00 00 25 80. Even parity goes as 3 and one stop bit as 1.
    QCOMPARE(TelnetCodec::setLineCommands(line),
             bytes({IAC, SB, ComPortOption, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, ComPortOption, 2, 7, IAC, SE,
                    IAC, SB, ComPortOption, 3, 3, IAC, SE, IAC, SB, ComPortOption, 4, 1, IAC, SE}));
    // A value byte of 0xFF is doubled inside the subnegotiation too.
    line.baudRate = 0x0001C2FF;
    // The last value byte is 0xFF, so three IAC bytes stand in a row before SE: two for the value,
    // one that begins the end of the subnegotiation.
    QVERIFY(TelnetCodec::setLineCommands(line).startsWith(bytes({IAC, SB, ComPortOption, 1, 0, 0x01, 0xC2, IAC, IAC, IAC, SE})));
    // Command 5 is SET-CONTROL and its value 8 turns DTR on.
    QCOMPARE(TelnetCodec::setControlCommand(ComPort::DtrOn), bytes({IAC, SB, ComPortOption, 5, 8, IAC, SE}));
}

// Each wire is an answer with the server's offset; the news has to name the kind and give the
// value bytes as one number.
void TestTelnetCodec::answersReadBack_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<ComPortNews::Kind>("kind");
    QTest::addColumn<quint32>("value");

    // The four bytes are read with the highest first: 0x4B00 is 75 * 256 = 19200.
    QTest::newRow("baud rate") << answer(ComPort::SetBaudRate, bytes({0, 0, 0x4B, 0x00})) << ComPortNews::Kind::BaudRate << 19200u;
    // The value crosses the wire with its 0xFF doubled; one 0xFF too many would make five value
    // bytes instead of the four that a baud rate has.
    QTest::newRow("baud rate with 0xFF") << answer(ComPort::SetBaudRate, bytes({0, 0x01, 0xC2, 0xFF}))
                                         << ComPortNews::Kind::BaudRate << 0x0001C2FFu;
    QTest::newRow("data size") << answer(ComPort::SetDataSize, bytes({8})) << ComPortNews::Kind::DataSize << 8u;
    QTest::newRow("parity") << answer(ComPort::SetParity, bytes({2})) << ComPortNews::Kind::Parity << 2u;
    QTest::newRow("stop size") << answer(ComPort::SetStopSize, bytes({2})) << ComPortNews::Kind::StopSize << 2u;
    QTest::newRow("line state") << answer(ComPort::NotifyLineState, bytes({0x08})) << ComPortNews::Kind::LineState << 8u;
    QTest::newRow("modem state") << answer(ComPort::NotifyModemState, bytes({0xB0})) << ComPortNews::Kind::ModemState << 0xB0u;
    QTest::newRow("control") << answer(ComPort::SetControl, bytes({8})) << ComPortNews::Kind::Control << 8u;
}

void TestTelnetCodec::answersReadBack()
{
    QFETCH(QByteArray, wire);
    TelnetCodec codec = negotiated();
    const TelnetCodec::Decoded decoded = codec.decode(wire);
    // One answer gives one piece of news; the negotiation inside negotiated() leaves none behind.
    QCOMPARE(decoded.news.size(), 1);
    QTEST(decoded.news.constFirst().kind, "kind");
    QTEST(decoded.news.constFirst().value, "value");
    QCOMPARE(decoded.data, QByteArray());
    QVERIFY(!codec.failed());
}

// The value of the news is the option number, and the text is the server's own verb with the
// option's name.
void TestTelnetCodec::refusalNamesWhatWasRefused_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("reply");

    // A refusal of the client's own request ends the matter. The reply is empty, as answering it
    // would only start the negotiation again.
    QTest::newRow("COM-PORT-OPTION refused") << bytes({IAC, DONT, ComPortOption}) << int(ComPortOption)
                                             << QStringLiteral("DONT COM-PORT-OPTION") << QByteArray();
    QTest::newRow("BINARY not sent") << bytes({IAC, WONT, Binary}) << int(Binary) << QStringLiteral("WONT BINARY")
                                     << QByteArray();
    // Taken first and withdrawn later: the withdrawal is acknowledged.
    QTest::newRow("COM-PORT-OPTION withdrawn") << bytes({IAC, DO, ComPortOption, IAC, DONT, ComPortOption})
                                               << int(ComPortOption) << QStringLiteral("DONT COM-PORT-OPTION")
                                               << bytes({IAC, WONT, ComPortOption});
}

void TestTelnetCodec::refusalNamesWhatWasRefused()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, option);
    // Not negotiated(): the options have to be still open, so that DONT or WONT is the first
    // answer to the opening.
    TelnetCodec codec;
    codec.opening();
    const TelnetCodec::Decoded decoded = codec.decode(wire);
    QVERIFY(!decoded.news.isEmpty());
    // The last news and not the first, because in the withdrawn row the acceptance comes before
    // the refusal.
    const ComPortNews &refused = decoded.news.constLast();
    QCOMPARE(refused.kind, ComPortNews::Kind::OptionRefused);
    QCOMPARE(int(refused.value), option);
    QTEST(refused.text, "refusal");
    QTEST(decoded.reply, "reply");
    // Covers the withdrawal too: an option that was accepted must not still count as accepted
    // afterwards.
    if (option == ComPortOption)
        QVERIFY(!codec.comPortAccepted());
}

void TestTelnetCodec::unwantedOptionRefusedOnce()
{
    // A server that asks again and again for what the client does not do gets
    // one refusal, not one for each request: the two never loop.
    TelnetCodec codec;
    codec.opening();
    QByteArray wire;
    // Options 24 and 31 are outside what the client asked for. Fifty rounds carry a hundred
    // requests in one decode() call.
    for (int i = 0; i < 50; ++i)
        wire += bytes({IAC, DO, 24, IAC, WILL, 31});
    const TelnetCodec::Decoded decoded = codec.decode(wire);
    // DO is refused with WONT and WILL with DONT, each once, in the order in which the options
    // first came up.
    QCOMPARE(decoded.reply, bytes({IAC, WONT, 24, IAC, DONT, 31}));
    QVERIFY(!codec.failed());
}

// One row for each way a server can break the protocol, with the exact text that failure() has to
// give.
void TestTelnetCodec::brokenServers_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("failure");

    QTest::newRow("IAC and no command") << bytes({0x06, IAC, 0x10}) << QStringLiteral("the server sent IAC 0x10, which is no telnet command");
    QTest::newRow("SE without SB") << bytes({IAC, SE}) << QStringLiteral("the server ended a telnet subnegotiation that it had not begun");
    QTest::newRow("subnegotiation broken off") << bytes({IAC, SB, ComPortOption, 101, IAC, DO})
                                               << QStringLiteral("the server broke off a telnet subnegotiation with IAC 0xFD");
    QTest::newRow("empty subnegotiation") << bytes({IAC, SB, IAC, SE}) << QStringLiteral("the server sent an empty telnet subnegotiation");
    // The subnegotiation is well formed here; only the length of its value is wrong, so the
    // failure names the command and both lengths.
    QTest::newRow("baud rate of three bytes") << answer(ComPort::SetBaudRate, bytes({0, 0x25, 0x80}))
                                              << QStringLiteral("the server's SET-BAUDRATE answer has 3 value bytes, not 4");
    // No IAC SE ever comes. The limit of 64 bytes keeps such a server from filling memory without
    // end.
    QTest::newRow("endless subnegotiation")
        << bytes({IAC, SB, ComPortOption}) + QByteArray(1000, 'x')
        << QStringLiteral("the server sent a telnet subnegotiation longer than 64 bytes");
    // The loop sends one request more than the limit. It starts with DONT because negotiated() has
    // the option accepted, and then alternates, so that each request changes the option again.
    QByteArray flood;
    for (int i = 0; i <= TelnetCodec::MaxNegotiations; ++i)
        flood += bytes({IAC, i % 2 ? DO : DONT, SuppressGoAhead});
    QTest::newRow("negotiation flood") << flood
                                       << QStringLiteral("the server keeps negotiating telnet options (more than 1000 times)");
}

void TestTelnetCodec::brokenServers()
{
    QFETCH(QByteArray, wire);
    // Starts from a settled connection, so the failure comes from the bytes of the row and not
    // from the opening.
    TelnetCodec codec = negotiated();
    codec.decode(wire);
    QVERIFY(codec.failed());
    QTEST(codec.failure(), "failure");
}

// A failure is final for the codec: after it even plain bytes give no data and no reply, as it is
// no longer known where in the stream a command or the data begins.
void TestTelnetCodec::nothingAfterAFailure()
{
    TelnetCodec codec = negotiated();
    codec.decode(bytes({IAC, 0x10}));
    QVERIFY(codec.failed());
    const TelnetCodec::Decoded after = codec.decode(QByteArray("more data"));
    QCOMPARE(after.data, QByteArray());
    QCOMPARE(after.reply, QByteArray());
}

void TestTelnetCodec::signatureAnswered()
{
    TelnetCodec codec = negotiated();
    // A signature without text is a request for the client's own. Its command number comes without
    // the server offset, unlike the answers that the other tests build.
    const TelnetCodec::Decoded decoded = codec.decode(bytes({IAC, SB, ComPortOption, ComPort::Signature, IAC, SE}));
    // The reply carries the name of the tool under the same command number.
    QCOMPARE(decoded.reply, bytes({IAC, SB, ComPortOption, ComPort::Signature}) + QByteArray("cardtool") + bytes({IAC, SE}));
}

// The name column is what name() builds again from the parsed parts, so it can differ from the
// device that was typed.
void TestTelnetCodec::addresses_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");

    QTest::newRow("rfc2217") << QStringLiteral("rfc2217://rig7:4001") << true << QStringLiteral("rig7") << 4001
                             << QStringLiteral("rfc2217://rig7:4001");
    QTest::newRow("raw tcp") << QStringLiteral("tcp://127.0.0.1:2000") << false << QStringLiteral("127.0.0.1") << 2000
                             << QStringLiteral("tcp://127.0.0.1:2000");
    // The scheme is compared without regard to case and comes back in small letters; the host
    // keeps its capitals. Port 1 is the lowest one allowed.
    QTest::newRow("scheme in capitals") << QStringLiteral("RFC2217://Rig7.lab:1") << true << QStringLiteral("Rig7.lab") << 1
                                        << QStringLiteral("rfc2217://Rig7.lab:1");
    // The brackets belong to the notation: host holds ::1 without them, and name() puts them back
    // so that the port stays apart from the address. 65535 is the highest port allowed.
    QTest::newRow("IPv6") << QStringLiteral("tcp://[::1]:65535") << false << QStringLiteral("::1") << 65535
                          << QStringLiteral("tcp://[::1]:65535");
    // One slash after the port is accepted and does not appear in the name.
    QTest::newRow("a slash at the end") << QStringLiteral("rfc2217://rig7:4001/") << true << QStringLiteral("rig7")
                                        << 4001 << QStringLiteral("rfc2217://rig7:4001");
}

void TestTelnetCodec::addresses()
{
    QFETCH(QString, device);
    // The prefix alone decides whether a device is a network name; the details are left to
    // parse().
    QVERIFY(NetworkAddress::isNetworkName(device));
    QString error;
    const std::optional<NetworkAddress> address = NetworkAddress::parse(device, &error);
    // On a failed parse the optional is empty and the reason goes into the failure message; the
    // lines below may then use the address freely.
    QVERIFY2(address, qPrintable(error));
    QTEST(address->kind == NetworkAddress::Kind::Rfc2217, "rfc2217");
    QTEST(address->host, "host");
    QTEST(int(address->port), "port");
    QTEST(address->name(), "name");
}

// Each message begins with the device as it was typed and, where the form is wrong, shows the form
// to write.
void TestTelnetCodec::badAddresses_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");

    QTest::newRow("no port") << QStringLiteral("rfc2217://rig7")
                             << QStringLiteral("rfc2217://rig7 has no port: write rfc2217://rig7:PORT");
    QTest::newRow("colon and no port") << QStringLiteral("tcp://rig7:")
                                       << QStringLiteral("tcp://rig7: has no port: write tcp://rig7:PORT");
    // 65536 still reads as a number and is one above the highest port, so it fails on its range.
    QTest::newRow("port out of range") << QStringLiteral("rfc2217://rig7:65536")
                                       << QStringLiteral("rfc2217://rig7:65536: the port 65536 is outside 1 to 65535");
    QTest::newRow("port zero") << QStringLiteral("tcp://rig7:0") << QStringLiteral("tcp://rig7:0: the port 0 is outside 1 to 65535");
    QTest::newRow("port no number") << QStringLiteral("tcp://rig7:http") << QStringLiteral("tcp://rig7:http: the port \"http\" is no number");
    // Twenty nines do not fit an integer, so the conversion itself fails and the message is the
    // one for text, not the one for the range.
    QTest::newRow("port far too long") << QStringLiteral("tcp://rig7:99999999999999999999")
                                       << QStringLiteral("tcp://rig7:99999999999999999999: the port \"99999999999999999999\" is no number");
    QTest::newRow("no host") << QStringLiteral("rfc2217://:4001") << QStringLiteral("rfc2217://:4001 names no host: write rfc2217://HOST:PORT");
    // Host and port are both missing; the host is checked first, so its message is the one given.
    QTest::newRow("nothing") << QStringLiteral("tcp://") << QStringLiteral("tcp:// names no host: write tcp://HOST:PORT");
    QTest::newRow("blank in the host") << QStringLiteral("tcp://rig 7:1")
                                       << QStringLiteral("tcp://rig 7:1: \"rig 7\" is no host name (letters, digits, '-' and '.' only)");
    // Without brackets it cannot be told whether 4001 is the port or the last group of the
    // address, so the name is refused instead of guessed at.
    QTest::newRow("IPv6 without brackets") << QStringLiteral("tcp://::1:4001")
                                           << QStringLiteral("tcp://::1:4001: an IPv6 address goes in brackets: tcp://[ADDRESS]:PORT");
    QTest::newRow("bracket not closed") << QStringLiteral("tcp://[::1:4001")
                                        << QStringLiteral("tcp://[::1:4001: the [ of an IPv6 address has no ]");
}

void TestTelnetCodec::badAddresses()
{
    QFETCH(QString, device);
    QString error;
    // The empty optional tells that the name was refused, and error then holds the text for the
    // comparison.
    QVERIFY(!NetworkAddress::parse(device, &error));
    QTEST(error, "error");
}

// The codec and the addresses need neither a window nor a socket, so a core application is enough.
QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
