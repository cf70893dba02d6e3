// The whole road over Debian's ser2net on 127.0.0.1, in front of the
// simulated unit's pty, in raw TCP and in RFC 2217 mode: every kind of
// exchange of the acceptance road, the line settings that RFC 2217 sets
// arriving on the pty (the unit compares them with its own at each block),
// the hang-up when ser2net stops, and cardtool run over two network units and
// a local one at once. Every wait is far longer than a loaded machine needs.

#include "core/messagetexts.h"
#include "core/catalogue.h"
#include "core/frame.h"
#include "engine/clock.h"
#include "engine/qteventpass.h"
#include "link/commport.h"
#include "link/deviceserialcontrol.h"
#include "sim/simulatedunit.h"
#include "tests/support/enginerig.h"
#include "tests/support/ser2netrig.h"
#include "tests/support/programrun.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/waitfor.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<Fault>)
Q_DECLARE_METATYPE(Ser2NetRig::Mode)

namespace {

// Milliseconds. Bounds the start of ser2net, the network connect and the waits for an exchange or
// a loss; whole cardtool runs get 60000 instead.
constexpr int settleMs = 20000;

// Turns one monitor line into a short word, so that an expected exchange can be written as text.
// "SD:05" becomes "SD:ENQ", "RD:0605" becomes "RD:ACK ENQ", and a block that starts 02 44 52
// becomes "frame DR" behind its prefix.
QString token(const QByteArray &line)
{
    // Lines without a direction prefix, such as "   <BCC Error>", carry no hex and pass through
    // unchanged, blanks included.
    if (!line.startsWith("SD:") && !line.startsWith("RD:"))
        return QString::fromLatin1(line);
    const QByteArray block = QByteArray::fromHex(line.mid(3));
    // The whole block has to match a key, so ACK followed by ENQ in one block needs an entry of
    // its own and is not read as a plain ACK.
    static const QHash<QByteArray, QString> names = {
        {"\x05", QStringLiteral("ENQ")}, {"\x06", QStringLiteral("ACK")}, {"\x15", QStringLiteral("NAK")},
        {"\x18", QStringLiteral("CAN")}, {"\x04", QStringLiteral("EOT")}, {"\x06\x05", QStringLiteral("ACK ENQ")},
    };
    QString word = names.value(block);
    // A frame is named by the two characters after STX alone; its data and BCC are not compared.
    // Any other block keeps its hex after "? ", so a failed comparison shows what came.
    if (word.isEmpty())
        word = block.startsWith('\x02') ? QStringLiteral("frame ") + QString::fromLatin1(block.mid(1, 2))
                                        : QStringLiteral("? ") + QString::fromLatin1(line.mid(3));
    return QString::fromLatin1(line.left(3)) + word;
}

// Splits at '|' and not at blanks, because tokens such as "SD:frame RS" and "RD:ACK ENQ" contain
// blanks themselves.
QStringList words(const char *tokens)
{
    return QString::fromLatin1(tokens).split(QLatin1Char('|'));
}

// A count of 1 disturbs one pass of the exchange; the overflow row uses 3 to have three ENQs in a
// row answered with NAK.
Fault fault(FaultKind kind, FaultPlace place, int count = 1)
{
    Fault f;
    f.kind = kind;
    f.place = place;
    f.count = count;
    return f;
}

// Builds the block for a command without arguments. The command text and the frame around it take
// the same default framing, so the data separator agrees in both.
QByteArray frameFor(const char *entry)
{
    const FramingSettings framing;
    return MakeSendData(MakeCommand(entry, QString(), QString(), framing.DataSeparator), framing);
}

// The simulated unit behind ser2net, and the tool's engine on the network line.
struct NetworkRig {
    // Only stores its arguments. What can fail happens in start(), which can report it. The
    // default server settings give the pty 9600 baud, even parity, 7 data bits and 1 stop bit.
    NetworkRig(MessageBoxes &boxes, Ser2NetRig::Mode mode, const UnitConfig &config = UnitConfig(),
               const QString &serverSettings = QStringLiteral("9600e71"))
        : boxes(boxes), unit(config), mode(mode), serverSettings(serverSettings)
    {
    }

    // Brings the chain up from the far end: unit, ser2net, control, engine, port. Returns false at
    // the first stage that fails, with the cause in error; the members of later stages then stay
    // null.
    bool start(QString *error)
    {
        if (!unit.start(error))
            return false;
        // The unit has to be running by now, because the path of its pty goes into the ser2net
        // line.
        ser2net.add(mode, unit.devicePath(), serverSettings);
        if (!ser2net.start(settleMs, error))
            return false;
        PortMap map;
        // Comm port 1 stands for the first ser2net line, which has index 0.
        map.setDevice(1, ser2net.deviceName(0));
        MSComm1 = std::make_unique<DeviceSerialControl>(map);
        // Set before open(), so that the first connect already has the long timeout.
        MSComm1->networkLines().setConnectTimeoutMs(settleMs);
        host = std::make_unique<PresentedEngine>(*MSComm1, clock, pass, settings);
        return open(error);
    }

    // Opens the port with the current settings and can be called again after a close or a loss;
    // the engine and the control stay the same objects. A test that changes settings has to close
    // and open again for CommOpen to see them.
    bool open(QString *error)
    {
        ShowPortFailure(CommOpen(*MSComm1, display, settings), display, boxes);
        // The failure was just written to the display, so its last message line is the cause. With
        // no lines at all, value() gives an empty string instead of reading outside the list.
        if (!MSComm1->PortOpen())
            *error = display.messageLines.value(display.messageLines.size() - 1);
        return MSComm1->PortOpen();
    }

    ~NetworkRig()
    {
        // The control is null when start() failed before creating it. The body runs before the
        // members are destroyed, so the display is still there to take the messages of the close.
        if (MSComm1)
            ShowPortFailure(CommClose(*MSComm1, display), display, boxes);
    }

    // Reads the engine's host, so it may be called only after start() has created it.
    QStringList tokens() const
    {
        QStringList result;
        for (const QByteArray &line : host->monitorLines())
            result << token(line);
        return result;
    }

    // The caret goes back to 0 together with the text, as a position in the old content means
    // nothing in an empty pane.
    void clearMonitor()
    {
        host->pane.content.clear();
        host->pane.caret = 0;
    }

    // A reference: the boxes have to outlive the rig, since the destructor still reports through
    // them. The tests therefore declare the reporter before the rig.
    MessageBoxes &boxes; // the open and close failures; the engine's own boxes go to host->reporter
    ResorceSettings settings;
    SimulatedUnit unit;
    Ser2NetRig::Mode mode;
    QString serverSettings;
    Ser2NetRig ser2net;
    RecordingWindowLines display;
    std::unique_ptr<DeviceSerialControl> MSComm1;
    SteadyClock clock;
    // Initialised from the clock, so it has to stay declared below it.
    QtEventPass pass{clock};
    // Declared last and so destroyed first, before the settings, control, clock and pass that it
    // was built from.
    std::unique_ptr<PresentedEngine> host; // the tool's engine on the network line, and what it shows
};

const QString overflowText = QStringLiteral("Communication Data Error. Data send overflow.\r\n[NAK] Received");

} // namespace

// Each test builds its own units and ser2net, so no state passes from one test or row to the next.
class TestSer2Net : public QObject {
    Q_OBJECT

private slots:
    void acceptanceRoad_data();
    void acceptanceRoad();
    void rfc2217SettingsArriveOnThePty();
    void rawLineKeepsTheServersSettings();
    void hangUpWhenSer2NetStops_data();
    void hangUpWhenSer2NetStops();
    void runOverTwoNetworkUnitsAndALocalOne();
    void runWithAnUnreachableUnitIsARigProblem();
};

// Five exchanges in each of the two modes make ten rows. The expected monitor is the same for both
// modes, as the transport must not show in the exchange.
void TestSer2Net::acceptanceRoad_data()
{
    QTest::addColumn<Ser2NetRig::Mode>("mode");
    QTest::addColumn<QByteArray>("entry"); // empty: the card is inserted instead
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QString>("status");

    // The part that every undisturbed command shares. command("RS") gives SD:ENQ, RD:ACK, SD:frame
    // RS, RD:ACK, SD:EOT; a row then adds what the unit sends after the EOT.
    auto command = [](const char *start) {
        return words("SD:ENQ|RD:ACK") << QStringLiteral("SD:frame ") + QLatin1String(start) << words("RD:ACK|SD:EOT");
    };
    const QString read = QStringLiteral("Read response");
    for (const auto &[mode, name] : {std::pair{Ser2NetRig::Mode::Raw, "raw"}, std::pair{Ser2NetRig::Mode::Rfc2217, "rfc2217"}}) {
        // The name is captured by an initialiser because C++17 does not let a lambda capture a
        // structured binding directly.
        auto row = [name = name](const char *what) -> QTestData & { return QTest::addRow("%s: %s", name, what); };
        row("command without data") << mode << QByteArray("Reset") << QList<Fault>{} << command("RS") + words("RD:ACK")
                                    << QStringLiteral("Command and response OK");
        row("Read with its data frame") << mode << QByteArray("Read") << QList<Fault>{}
                                        << command("CR") + words("RD:ACK ENQ|SD:ACK|RD:frame DR|SD:ACK|RD:EOT|SD:ACK") << read;
        // The fault has a count of 1: the first DR frame is spoiled and answered with NAK, the
        // repeated one is good and the exchange goes on to its normal end.
        row("bad BCC repeated after NAK")
            << mode << QByteArray("Read") << QList<Fault>{fault(FaultKind::BadBcc, FaultPlace::DataFrame)}
            << command("CR") + words("RD:ACK ENQ|SD:ACK|RD:frame DR|   <BCC Error>|SD:NAK|RD:frame DR|SD:ACK|RD:EOT|SD:ACK")
            << read;
        // Three NAKs answer three ENQs and then the tool gives up: no command frame and no EOT
        // follow, and the status holds the overflow text.
        row("NAK repeats to the overflow") << mode << QByteArray("Reset") << QList<Fault>{fault(FaultKind::Nak, FaultPlace::Enq, 3)}
                                           << words("SD:ENQ|RD:NAK|SD:ENQ|RD:NAK|SD:ENQ|RD:NAK") << overflowText;
        // The unit speaks first here, so the directions are reversed: it sends ENQ, frame DH and
        // EOT, and the tool answers each with ACK.
        row("an announced card") << mode << QByteArray() << QList<Fault>{}
                                 << words("RD:ENQ|SD:ACK|RD:frame DH|SD:ACK|RD:EOT|SD:ACK")
                                 << QStringLiteral("Card holding event response");
    }
}

void TestSer2Net::acceptanceRoad()
{
    QFETCH(Ser2NetRig::Mode, mode);
    QFETCH(QByteArray, entry);
    QFETCH(QList<Fault>, faults);
    QFETCH(QStringList, monitor);

    RecordingBoxes reporter;
    UnitConfig config;
    // For a command the card is in the unit from the start. For the card row the unit starts
    // empty, so that insertCard() below is a real change to announce.
    config.cardInside = !entry.isEmpty();
    NetworkRig rig(reporter, mode, config);
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    // Armed before anything is sent, as a fault on the ENQ has to be waiting when the first ENQ
    // arrives.
    for (const Fault &f : faults)
        rig.unit.armFault(f);
    if (!entry.isEmpty())
        rig.host->engine.SendProcess(frameFor(entry.constData()));
    else
        QVERIFY(rig.unit.insertCard(&error));

    // Waits for the full list of tokens; on a timeout the message shows the tokens that did
    // arrive.
    QVERIFY2(waitFor([&] { return rig.tokens() == monitor; }, settleMs),
             qPrintable(rig.tokens().join(QLatin1Char('|'))));
    // The wait ends as soon as the lists match. Another 300 ms of running events gives surplus
    // lines a chance to arrive, and the second comparison would then fail.
    QTest::qWait(300);
    QCOMPARE(rig.tokens(), monitor);
    QTEST(MessageTexts::statusText(rig.host->engine.transactionState().StatusText), "status");
    QVERIFY(!rig.host->engine.isBusy());
    // The status line: RFC 2217 set the line, raw TCP has the server's.
    QCOMPARE(rig.display.commStatus,
             QStringLiteral("Comm port status : opened\r\nComm 1 : ")
                 + (mode == Ser2NetRig::Mode::Raw ? QStringLiteral("set by the server") : QStringLiteral("9600,e,7,1")));
}

void TestSer2Net::rfc2217SettingsArriveOnThePty()
{
    // The unit listens at 19200; ser2net opens its pty at 9600. What RFC 2217
    // sets is what the unit finds on its pty: at 9600 it hears noise (its
    // transcript says so), at 19200 it answers.
    RecordingBoxes reporter;
    UnitConfig config;
    // Differs from the rig's default server settings of 9600, so the unit can only answer once the
    // client has changed the speed of the pty.
    config.lineSettings = "19200,e,7,1";
    NetworkRig rig(reporter, Ser2NetRig::Mode::Rfc2217, config);
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    rig.host->engine.SendProcess(frameFor("Reset"));
    QVERIFY2(waitFor([&] { return !rig.unit.transcript().isEmpty(); }, settleMs), "the ENQ at the unit");
    const TranscriptEntry heard = rig.unit.transcript().constFirst();
    // The unit records the ENQ although the speeds differ; the mismatch shows in the note, which
    // names the 9600 found on the pty.
    QCOMPARE(heard.block, QByteArray("\x05"));
    QVERIFY2(heard.note.contains(QLatin1String("9600")), qPrintable(heard.note));
    // The unanswered exchange has to be over before the port is closed and the next command is
    // sent, or its repeats would mix with the new exchange.
    QVERIFY2(waitFor([&] { return !rig.host->engine.isBusy(); }, settleMs), "the exchange given up");

    // Changes only the stored settings. The line takes them when the port is closed and then
    // opened with them.
    rig.settings.CommSetting.Baudrate = 19200;
    ShowPortFailure(CommClose(*rig.MSComm1, rig.display), rig.display, rig.boxes);
    QVERIFY2(rig.open(&error), qPrintable(error));
    QCOMPARE(rig.display.commStatus, QStringLiteral("Comm port status : opened\r\nComm 1 : 19200,e,7,1"));
    // Both records still hold the failed exchange. Without clearing them the token list could
    // never equal the expected one, and constFirst() would return the old ENQ.
    rig.unit.clearTranscript();
    rig.clearMonitor();
    rig.host->engine.SendProcess(frameFor("Reset"));
    const QStringList answered = words("SD:ENQ|RD:ACK|SD:frame RS|RD:ACK|SD:EOT|RD:ACK");
    QVERIFY2(waitFor([&] { return rig.tokens() == answered; }, settleMs), qPrintable(rig.tokens().join(QLatin1Char('|'))));
    // An empty note on the first block means that the unit found its own settings on the pty.
    QVERIFY(rig.unit.transcript().constFirst().note.isEmpty());

    // And a change on the open line goes to the pty at once.
    rig.MSComm1->setSettings(LineSettings());
    // Drops the blocks of the good exchange; otherwise the wait would end at once and constFirst()
    // would be the ENQ heard at 19200.
    rig.unit.clearTranscript();
    rig.host->engine.SendProcess(frameFor("Reset"));
    QVERIFY2(waitFor([&] { return !rig.unit.transcript().isEmpty(); }, settleMs), "the ENQ at the unit");
    QVERIFY2(rig.unit.transcript().constFirst().note.contains(QLatin1String("9600")),
             qPrintable(rig.unit.transcript().constFirst().note));
}

void TestSer2Net::rawLineKeepsTheServersSettings()
{
    // ser2net sets the pty to 19200 from its config; the tool's 9600 cannot
    // reach it, and the unit at 19200 answers.
    RecordingBoxes reporter;
    UnitConfig config;
    config.lineSettings = "19200,e,7,1";
    // The last argument is what ser2net gives the pty and matches the unit. The tool's own
    // settings stay at their defaults, so an answer proves that they had no effect.
    NetworkRig rig(reporter, Ser2NetRig::Mode::Raw, config, QStringLiteral("19200e71"));
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    QCOMPARE(rig.display.commStatus, QStringLiteral("Comm port status : opened\r\nComm 1 : set by the server"));
    rig.host->engine.SendProcess(frameFor("Reset"));
    const QStringList answered = words("SD:ENQ|RD:ACK|SD:frame RS|RD:ACK|SD:EOT|RD:ACK");
    QVERIFY2(waitFor([&] { return rig.tokens() == answered; }, settleMs), qPrintable(rig.tokens().join(QLatin1Char('|'))));
}

void TestSer2Net::hangUpWhenSer2NetStops_data()
{
    QTest::addColumn<Ser2NetRig::Mode>("mode");
    QTest::newRow("raw") << Ser2NetRig::Mode::Raw;
    QTest::newRow("rfc2217") << Ser2NetRig::Mode::Rfc2217;
}

void TestSer2Net::hangUpWhenSer2NetStops()
{
    QFETCH(Ser2NetRig::Mode, mode);
    RecordingBoxes reporter;
    NetworkRig rig(reporter, mode);
    QString error;
    QVERIFY2(rig.start(&error), qPrintable(error));
    // Connected before the stop, so that a loss reported at any moment after it is caught.
    QSignalSpy lost(rig.MSComm1.get(), &SerialControl::DeviceLost);
    rig.ser2net.stop();
    QVERIFY2(waitFor([&] { return !lost.isEmpty(); }, settleMs), "the loss");
    const QString name = rig.ser2net.deviceName(0);
    QCOMPARE(lost.constFirst().constFirst().value<PortLoss>().description(),
             QStringLiteral("Lost %1: the server closed the connection").arg(name));
    // The loss alone has closed the port; the test has not called CommClose.
    QVERIFY(!rig.MSComm1->PortOpen());

    // With ser2net gone the port does not open, and says why.
    QVERIFY(!rig.open(&error));
    QCOMPARE(error, QStringLiteral("Comm port setting error : Cannot open %1: 127.0.0.1:%2: connection refused")
                        .arg(name).arg(rig.ser2net.port(0)));
    // Back on the same port, the same name opens again.
    QVERIFY2(rig.ser2net.start(settleMs, &error), qPrintable(error));
    // The control kept its port map through the loss, so opening needs no new device name. It
    // works only because ser2net came back on the port it had before.
    QVERIFY2(rig.open(&error), qPrintable(error));
    // Removes what the monitor holds from before the stop, as the comparison below wants the new
    // exchange alone.
    rig.clearMonitor();
    rig.host->engine.SendProcess(frameFor("Reset"));
    const QStringList answered = words("SD:ENQ|RD:ACK|SD:frame RS|RD:ACK|SD:EOT|RD:ACK");
    QVERIFY2(waitFor([&] { return rig.tokens() == answered; }, settleMs), qPrintable(rig.tokens().join(QLatin1Char('|'))));
}

// Runs the real cardtool program as a process of its own, with one sequence file that names an RFC
// 2217 line, a raw TCP line and a pty opened directly.
void TestSer2Net::runOverTwoNetworkUnitsAndALocalOne()
{
    SimulatedUnit first;
    SimulatedUnit second;
    SimulatedUnit local;
    QString error;
    for (SimulatedUnit *unit : {&first, &second, &local})
        QVERIFY2(unit->start(&error), qPrintable(error));
    Ser2NetRig ser2net;
    // The order of the add() calls gives the index for deviceName(): 0 is the RFC 2217 line of
    // rack-a, 1 the raw line of rack-b.
    ser2net.add(Ser2NetRig::Mode::Rfc2217, first.devicePath());
    ser2net.add(Ser2NetRig::Mode::Raw, second.devicePath());
    QVERIFY2(ser2net.start(settleMs, &error), qPrintable(error));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sequence = folder.filePath(QStringLiteral("rack.yaml"));
    QFile file(sequence);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The three names go in through one arg() call, which replaces %1 to %3 together, so a '%'
    // inside a name could not be taken for a later place.
    file.write(QStringLiteral("name: rack\n"
                              "units:\n"
                              "  - name: rack-a\n    device: %1\n"
                              "  - name: rack-b\n    device: %2\n"
                              "  - name: bench\n    device: %3\n"
                              "steps:\n"
                              "  - command: Reset\n"
                              "  - command: Read\n    expect: {response: DR}\n")
                   .arg(ser2net.deviceName(0), ser2net.deviceName(1), local.devicePath())
                   .toUtf8());
    // Writes out what QFile still buffers; the program would otherwise read a short or empty file.
    file.close();

    ProgramRun run(QStringLiteral(CARDTOOL_PROGRAM),
                   {QStringLiteral("run"), sequence, QStringLiteral("--junit"), folder.filePath(QStringLiteral("rack.xml")),
                    QStringLiteral("--trace"), folder.filePath(QStringLiteral("traces"))});
    QVERIFY(run.start(settleMs));
    // Allows 60 s for the whole run, as it covers three units with two steps each.
    const ProgramResult result = run.finish(60000);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY2(result.out.contains(QLatin1String("3 of 3 units passed")), qPrintable(result.out));
    // Each trace's header names the device as the file did.
    QFile trace(folder.filePath(QStringLiteral("traces/rack-a.jsonl")));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    // Only the first line is the header. The name is searched for with its quotes, so a longer
    // name that merely starts the same does not match.
    const QByteArray header = trace.readLine();
    QVERIFY2(header.contains("\"device\":\"" + ser2net.deviceName(0).toLatin1() + '"'), header.constData());
}

void TestSer2Net::runWithAnUnreachableUnitIsARigProblem()
{
    // Nothing listens on the port: the unit's port does not open, with the
    // cause, and the run ends as a rig problem.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString sequence = folder.filePath(QStringLiteral("gone.yaml"));
    QFile file(sequence);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("units:\n  - name: rig7\n    device: rfc2217://127.0.0.1:%1\nsteps:\n  - command: Reset\n")
                   .arg(port).toUtf8());
    file.close();
    ProgramRun run(QStringLiteral(CARDTOOL_PROGRAM), {QStringLiteral("run"), sequence});
    QVERIFY(run.start(settleMs));
    const ProgramResult result = run.finish(60000);
    // Exit code 3 is how the run reports a rig problem, where the passing run above gives 0.
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.out.contains(QStringLiteral("127.0.0.1:%1: connection refused").arg(port)), qPrintable(result.out + result.err));
}

// No widgets are used, so a core application is enough to run the events, sockets and processes.
QTEST_GUILESS_MAIN(TestSer2Net)
#include "tst_ser2net.moc"
