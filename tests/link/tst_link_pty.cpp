// The real serial control over QSerialPort on pseudo-terminals: the test plays
// the far end of the line through the master side.

#include "link/commport.h"
#include "core/protocolsettings.h"
#include "link/portmap.h"
#include "tests/support/linevalue.h"
#include "tests/support/programrun.h"
#include "tests/support/ptypair.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/recordingboxes.h"

#include "tests/support/tablestop.h"
#include "tests/support/waitfor.h"
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray DefaultSettings("9600,e,7,1");

// Bytes over a pty take microseconds and an event a pass of the loop: this is
// room for a loaded machine, and what a failing check waits.
constexpr int Patience = 2000;

PortMap mapFirstPortTo(const QString &device)
{
    PortMap map;
    map.setDevice(1, device);
    return map;
}

// Opens port 1 with the settings as CommOpen does; the error's description, or empty.
QString openPort(QtSerialControl &control, const QByteArray &settings = DefaultSettings)
{
    try {
        control.setCommPort(1);
        const std::optional<LineSettings> line = LineValue(settings);
        if (!line)
            return QStringLiteral("no settings value: ") + QString::fromLatin1(settings);
        control.setSettings(*line);
        control.setRTSEnable(true);
        control.setDTREnable(true);
        control.setPortOpen(true);
    } catch (const SerialError &error) {
        return error.description();
    }
    return QString();
}

QString busyDescription(const QString &device)
{
    return QStringLiteral("Cannot open %1: the port is in use by another program").arg(device);
}

bool pointLink(const QString &link, const QString &target)
{
    ::unlink(QFile::encodeName(link).constData());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

#define REQUIRE_PTY(pty) QVERIFY2((pty).isOpen(), qPrintable(QStringLiteral("openpty: ") + (pty).error()))
#define REQUIRE_OPEN(control, settings)                        \
    do {                                                       \
        const QString openError = openPort(control, settings); \
        QVERIFY2(openError.isEmpty(), qPrintable(openError));  \
    } while (false)

class TestLinkPty : public QObject {
    Q_OBJECT
private slots:
    void init() { TABLE_STOP_INIT(m_tableStop); }
    void cleanup() { m_tableStop.noteResult(); }

    void openWithSettings_data();
    void openWithSettings();
    void settingsOnOpenPort_data();
    void settingsOnOpenPort();
    void modemLinesOnPty();
    void bytesBothWays_data();
    void bytesBothWays();
    void largeBlockGoesOutFully();
    void outputToStalledLine();
    void receiveEvent();
    void nestedReceiveEvent();
    void thresholdZeroRaisesNone();
    void readBeforeCloseIsKept();
    void deviceLoss();
    void reopenAfterLoss();
    void missingDevice();
    void busyDevice_data();
    void busyDevice();
    void commOpenAndClose();

private:
    TableStop m_tableStop;
};

void TestLinkPty::openWithSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<bool>("twoStopBits");

    // A pty keeps the baud rate and the stop bits of what the host sets.
    QTest::newRow("defaults") << QByteArray("9600,e,7,1") << uint(B9600) << false;
    QTest::newRow("19200,n,8,2") << QByteArray("19200,n,8,2") << uint(B19200) << true;
    QTest::newRow("1200,o,7,1") << QByteArray("1200,o,7,1") << uint(B1200) << false;
    QTest::newRow("115200,m,8,1") << QByteArray("115200,m,8,1") << uint(B115200) << false;
    QTest::newRow("1.5 stop bits") << QByteArray("9600,n,5,1.5") << uint(B9600) << true;
}

void TestLinkPty::openWithSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(uint, speed);
    QFETCH(bool, twoStopBits);

    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, settings);

    QVERIFY(control.PortOpen());
    QCOMPARE(control.CommPort(), qint16(1));
    QCOMPARE(control.Settings().text(), settings);
    termios line;
    QCOMPARE(::tcgetattr(pty.slaveFd(), &line), 0);
    QCOMPARE(uint(cfgetospeed(&line)), speed);
    QCOMPARE((line.c_cflag & CSTOPB) != 0, twoStopBits);

    control.setPortOpen(false);
    QVERIFY(!control.PortOpen());
}

void TestLinkPty::settingsOnOpenPort_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<bool>("twoStopBits");

    QTest::newRow("4800,e,7,2") << QByteArray("4800,e,7,2") << true << uint(B4800) << true;
    QTest::newRow("19200,n,8,1") << QByteArray("19200,n,8,1") << true << uint(B19200) << false;
    QTest::newRow("custom rate") << QByteArray("14400,n,8,2") << false << uint(B9600) << false;
    QTest::newRow("1.5 stop with 8 data") << QByteArray("4800,n,8,1.5") << false << uint(B9600) << false;
    QTest::newRow("malformed") << QByteArray("4800;n;8;2") << false << uint(B9600) << false;
}

void TestLinkPty::settingsOnOpenPort()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, accepted);
    QFETCH(uint, speed);
    QFETCH(bool, twoStopBits);

    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, DefaultSettings);

    // A text that is no value at all never reaches the control.
    bool taken = false;
    if (const std::optional<LineSettings> line = LineValue(settings)) {
        taken = true;
        try {
            control.setSettings(*line);
        } catch (const SerialError &error) {
            taken = false;
            QVERIFY(error.description().startsWith(QStringLiteral("Cannot use the settings \"%1\" on %2: ")
                                                       .arg(QString::fromLatin1(settings), pty.slavePath())));
        }
    }
    QCOMPARE(taken, accepted);
    QCOMPARE(control.Settings().text(), accepted ? settings : QByteArray("9600,e,7,1"));
    QVERIFY(control.PortOpen());

    // Applied at once, or not at all.
    termios line;
    QCOMPARE(::tcgetattr(pty.slaveFd(), &line), 0);
    QCOMPARE(uint(cfgetospeed(&line)), speed);
    QCOMPARE((line.c_cflag & CSTOPB) != 0, twoStopBits);
}

void TestLinkPty::modemLinesOnPty()
{
    // A pty has no RTS or DTR line: asserting them is no failure, and Qt's
    // error reports about them turn into no events.
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    int events = 0;
    connect(&control, &SerialControl::OnComm, this, [&] { ++events; });
    REQUIRE_OPEN(control, DefaultSettings);

    for (bool asserted : {false, true, false, true}) {
        control.setRTSEnable(asserted);
        control.setDTREnable(asserted);
    }
    QTest::qWait(100);
    QCOMPARE(events, 0);
    QVERIFY(control.PortOpen());
    control.Output("ok");
    QCOMPARE(pty.readMaster(2), QByteArray("ok"));
}

void TestLinkPty::bytesBothWays_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray allCodes;
    for (int code = 0; code < 256; ++code)
        allCodes.append(char(code));

    QTest::newRow("NUL") << QByteArray(1, '\0');
    QTest::newRow("DEL") << QByteArray("\x7f");
    QTest::newRow("0xFF") << QByteArray("\xff");
    QTest::newRow("frame with NUL, DEL and 0xFF") << QByteArray("\x02" "A\0\x7f\xff" "B\x03\x00", 8);
    QTest::newRow("every code") << allCodes;
}

void TestLinkPty::bytesBothWays()
{
    QFETCH(QByteArray, bytes);

    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, DefaultSettings); // 7 data bits and even parity: a pty carries all 8 bits anyway

    control.Output(bytes);
    QCOMPARE(pty.readMaster(bytes.size()), bytes);

    QVERIFY(pty.writeMaster(bytes));
    waitFor([&] { return control.InBufferCount() == int(bytes.size()); }, Patience);
    QCOMPARE(control.InBufferCount(), int(bytes.size()));
    QCOMPARE(control.Input(), bytes);
    // Input takes what it returns.
    QCOMPARE(control.InBufferCount(), 0);
    QCOMPARE(control.Input(), QByteArray());
}

void TestLinkPty::largeBlockGoesOutFully()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, "115200,n,8,1");

    // Far more than the driver takes at once: Output must hand out all of it
    // without the event loop running.
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 7 + i / 256) & 0xFF);

    QByteArray received;
    std::thread reader([&] { received = pty.readMaster(block.size(), 60000); });
    bool written = true;
    QString failure;
    try {
        control.Output(block);
    } catch (const SerialError &error) {
        written = false;
        failure = error.description();
    }
    reader.join();
    QVERIFY2(written, qPrintable(failure));
    QCOMPARE(received.size(), block.size());
    QVERIFY(received == block);
}

void TestLinkPty::outputToStalledLine()
{
    // The far end takes nothing: Output gives up once the block has had
    // ample time on the line, and says so, instead of hanging or passing.
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, "4000000,n,8,1");

    const QByteArray block(1 << 18, 'x'); // well beyond what a pty buffers
    try {
        control.Output(block);
        QFAIL("a block that the line never took was reported as sent");
    } catch (const SerialError &error) {
        QCOMPARE(error.description(),
                 QStringLiteral("Cannot write to %1: the device takes no more characters").arg(pty.slavePath()));
    }
    QVERIFY(control.PortOpen());
}

void TestLinkPty::receiveEvent()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    control.setRThreshold(1);
    QList<int> kinds;
    QByteArray gathered;
    connect(&control, &SerialControl::OnComm, this, [&] {
        kinds << control.CommEvent();
        gathered += control.Input();
    });
    REQUIRE_OPEN(control, DefaultSettings);

    const QByteArray block("\x06\x05", 2);
    QVERIFY(pty.writeMaster(block));
    waitFor([&] { return gathered == block; }, Patience);
    QCOMPARE(gathered, block);
    QVERIFY(!kinds.isEmpty());
    for (int kind : kinds)
        QCOMPARE(kind, CommEvents::comEvReceive);
    QCOMPARE(control.CommEvent(), CommEvents::comEvReceive);
}

void TestLinkPty::nestedReceiveEvent()
{
    // The handler of the first block waits inside itself, as the receive
    // handler does while it gathers a data frame; the second block must reach
    // it as a nested event.
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    control.setRThreshold(1);

    const QByteArray first("\x05");
    const QByteArray second("\x02" "DATA\0\xff" "\x03" "Z", 9);
    QByteArray outer;
    QByteArray inner;
    int depth = 0;
    int deepest = 0;
    connect(&control, &SerialControl::OnComm, this, [&] {
        ++depth;
        deepest = qMax(deepest, depth);
        QByteArray &into = depth == 1 ? outer : inner;
        into += control.Input();
        if (depth == 1 && inner.isEmpty() && outer == first) {
            pty.writeMaster(second);
            QDeadlineTimer deadline(Patience);
            while (inner.size() < second.size() && !deadline.hasExpired())
                QTest::qWait(10);
        }
        --depth;
    });
    REQUIRE_OPEN(control, DefaultSettings);

    QVERIFY(pty.writeMaster(first));
    waitFor([&] { return inner == second; }, Patience);
    QCOMPARE(inner, second);
    QCOMPARE(outer, first);
    QCOMPARE(deepest, 2);
    QCOMPARE(depth, 0);
}

void TestLinkPty::thresholdZeroRaisesNone()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    QList<int> kinds;
    connect(&control, &SerialControl::OnComm, this, [&] { kinds << control.CommEvent(); });
    REQUIRE_OPEN(control, DefaultSettings);
    control.setRThreshold(0);

    QVERIFY(pty.writeMaster("abc"));
    waitFor([&] { return control.InBufferCount() == 3; }, Patience);
    QCOMPARE(control.InBufferCount(), 3);
    QTest::qWait(200);
    QVERIFY(kinds.isEmpty());

    // Back to 1 with characters waiting: one event, and no more while nobody
    // takes them.
    control.setRThreshold(1);
    waitFor([&] { return kinds.size() == 1; }, Patience);
    QCOMPARE(kinds.size(), 1);
    QCOMPARE(kinds[0], CommEvents::comEvReceive);
    QTest::qWait(200);
    QCOMPARE(kinds.size(), 1);
    QCOMPARE(control.Input(), QByteArray("abc"));

    // New characters give a new event.
    QVERIFY(pty.writeMaster("d"));
    waitFor([&] { return kinds.size() == 2; }, Patience);
    QCOMPARE(kinds.size(), 2);
}

void TestLinkPty::readBeforeCloseIsKept()
{
    // Characters the control has read from the line when the port closes
    // stay for Input (the block being gathered, the trace): closed, and after
    // the next open in front of what comes then.
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    REQUIRE_OPEN(control, DefaultSettings);
    QVERIFY(pty.writeMaster("hello"));
    QTRY_COMPARE_WITH_TIMEOUT(control.InBufferCount(), 5, Patience);
    control.setPortOpen(false);
    QCOMPARE(control.InBufferCount(), 5);
    QCOMPARE(control.InputAtMost(2), QByteArray("he"));
    QCOMPARE(control.Input(), QByteArray("llo"));
    QCOMPARE(control.InBufferCount(), 0);

    QVERIFY(pty.writeMaster("ab"));
    control.setPortOpen(true);
    QTRY_COMPARE_WITH_TIMEOUT(control.InBufferCount(), 2, Patience);
    control.setPortOpen(false);
    control.setPortOpen(true);
    QVERIFY(pty.writeMaster("cd"));
    QTRY_COMPARE_WITH_TIMEOUT(control.InBufferCount(), 4, Patience);
    QCOMPARE(control.Input(), QByteArray("abcd"));
}

void TestLinkPty::deviceLoss()
{
    RecordingBoxes reporter;
    RecordingWindowLines display;
    PtyPair pty;
    REQUIRE_PTY(pty);
    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    QList<int> kinds;
    connect(&control, &SerialControl::OnComm, this, [&] { kinds << control.CommEvent(); });
    connect(&control, &SerialControl::DeviceLost, this,
            [&](const PortLoss &loss) {
                CommLost(control, display);
                ShowPortLoss(loss, display, reporter);
            });
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    QVERIFY(control.PortOpen());
    // Characters wait, announced and not taken, when the device goes.
    QVERIFY(pty.writeMaster("x"));
    waitFor([&] { return kinds == QList<int>({CommEvents::comEvReceive}); }, Patience);
    QCOMPARE(kinds, QList<int>({CommEvents::comEvReceive}));
    QCOMPARE(control.InBufferCount(), 1);
    kinds.clear();

    pty.closeMaster();

    waitFor([&] { return !kinds.isEmpty(); }, Patience);
    QVERIFY(!kinds.isEmpty());
    QCOMPARE(kinds[0], CommEvents::comEvDeviceLost);
    QVERIFY(!control.PortOpen());
    QCOMPARE(control.EventLoss().description(), QStringLiteral("Lost %1: the device hung up").arg(pty.slavePath()));
    QVERIFY_THROWS_EXCEPTION(SerialError, control.Output("y"));

    // One report, and silence afterwards but for the receive event of what
    // was read before the loss: it stays for whoever takes the input.
    QTest::qWait(1000);
    QCOMPARE(kinds, QList<int>({CommEvents::comEvDeviceLost, CommEvents::comEvReceive}));
    QCOMPARE(control.Input(), QByteArray("x"));
    QCOMPARE(control.InBufferCount(), 0);
    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes[0].text, control.EventLoss().description());
    QCOMPARE(display.commStatus, QStringLiteral("Comm port status : closed"));
    QVERIFY(display.portOpenEnabled);
    QVERIFY(!display.portCloseEnabled);
    QCOMPARE(display.messageLine(), control.EventLoss().description());
}

void TestLinkPty::reopenAfterLoss()
{
    // The device sits behind a stable path, as a udev name does; a new pty
    // appears there when the device comes back.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyUNIT"));
    auto firstPty = std::make_unique<PtyPair>();
    REQUIRE_PTY(*firstPty);
    QVERIFY(pointLink(path, firstPty->slavePath()));

    QtSerialControl control(mapFirstPortTo(path));
    QList<int> kinds;
    connect(&control, &SerialControl::OnComm, this, [&] { kinds << control.CommEvent(); });
    REQUIRE_OPEN(control, DefaultSettings);

    firstPty->closeMaster();
    waitFor([&] { return kinds.size() == 1; }, Patience);
    QCOMPARE(kinds.size(), 1);
    QCOMPARE(kinds[0], CommEvents::comEvDeviceLost);
    QCOMPARE(control.EventLoss().description(), QStringLiteral("Lost %1: the device hung up").arg(path));
    firstPty.reset();

    // Gone for now: a clear error, the port stays closed.
    const QString whileGone = openPort(control);
    QVERIFY2(whileGone.startsWith(QStringLiteral("Cannot open %1: ").arg(path)), qPrintable(whileGone));
    QVERIFY(!control.PortOpen());

    PtyPair secondPty;
    REQUIRE_PTY(secondPty);
    QVERIFY(pointLink(path, secondPty.slavePath()));
    REQUIRE_OPEN(control, DefaultSettings);
    control.Output("again");
    QCOMPARE(secondPty.readMaster(5), QByteArray("again"));
    QVERIFY(secondPty.writeMaster("back"));
    waitFor([&] { return control.InBufferCount() == 4; }, Patience);
    QCOMPARE(control.InBufferCount(), 4);
    QCOMPARE(kinds.size(), 1);
}

void TestLinkPty::missingDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyNONE"));
    QtSerialControl control(mapFirstPortTo(path));

    QCOMPARE(openPort(control),
             QStringLiteral("Cannot open %1: ").arg(path) + QString::fromLocal8Bit(std::strerror(ENOENT)));
    QVERIFY(!control.PortOpen());
}

enum Holder {
    OtherControl,     // another serial control of this tool, same path
    QtPortViaLink,    // a QSerialPort that opened the device by another path
    FlockHolder,      // a program that locks the device with flock
    OtherProcess,     // another program with a QSerialPort
};
Q_DECLARE_METATYPE(Holder)

void TestLinkPty::busyDevice_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::newRow("another control") << OtherControl;
    QTest::newRow("QSerialPort through a link") << QtPortViaLink;
    QTest::newRow("flock") << FlockHolder;
    QTest::newRow("another process") << OtherProcess;
}

void TestLinkPty::busyDevice()
{
    QFETCH(Holder, holder);

    PtyPair pty;
    REQUIRE_PTY(pty);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = pty.slavePath();

    // The holder takes the device; release() lets it go.
    std::unique_ptr<QtSerialControl> otherControl;
    std::unique_ptr<QSerialPort> otherPort;
    std::unique_ptr<ProgramRun> otherProcess;
    int flockFd = -1;
    switch (holder) {
    case OtherControl:
        otherControl = std::make_unique<QtSerialControl>(mapFirstPortTo(device));
        REQUIRE_OPEN(*otherControl, DefaultSettings);
        break;
    case QtPortViaLink: {
        const QString link = dir.filePath(QStringLiteral("ttyLINK"));
        QVERIFY(pointLink(link, device));
        otherPort = std::make_unique<QSerialPort>(link);
        QVERIFY2(otherPort->open(QIODevice::ReadWrite), qPrintable(otherPort->errorString()));
        break;
    }
    case FlockHolder:
        flockFd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(flockFd >= 0);
        QCOMPARE(::flock(flockFd, LOCK_EX | LOCK_NB), 0);
        break;
    case OtherProcess:
        otherProcess = std::make_unique<ProgramRun>(QStringLiteral(HOLDPORT_PATH), QStringList{device});
        QVERIFY(otherProcess->start(Patience));
        QVERIFY(otherProcess->waitForOutput("\n", Patience));
        QCOMPARE(otherProcess->output(), QByteArray("held\n"));
        break;
    }

    QtSerialControl control(mapFirstPortTo(device));
    QCOMPARE(openPort(control), busyDescription(device));
    QVERIFY(!control.PortOpen());

    // Once the holder lets go, the port opens.
    otherControl.reset();
    otherPort.reset();
    if (flockFd >= 0)
        ::close(flockFd);
    if (otherProcess) {
        otherProcess->closeInput();
        QVERIFY(otherProcess->waitForEnd(Patience));
        QCOMPARE(otherProcess->exitCode(), 0);
    }
    REQUIRE_OPEN(control, DefaultSettings);
    QVERIFY(control.PortOpen());
}

void TestLinkPty::commOpenAndClose()
{
    RecordingBoxes reporter;
    RecordingWindowLines display;
    PtyPair pty;
    REQUIRE_PTY(pty);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PortMap map = mapFirstPortTo(pty.slavePath());
    map.setDevice(2, dir.filePath(QStringLiteral("ttyNONE")));
    QtSerialControl control(map);

    // A port that does not exist: closed display, the message line and one box.
    PortSettings settings;
    settings.CommSetting.Port = 2;
    ShowPortFailure(CommOpen(control, display, settings), display, reporter);
    QVERIFY(!control.PortOpen());
    QCOMPARE(display.commStatus, QStringLiteral("Comm port status : closed"));
    QVERIFY(display.portOpenEnabled);
    QCOMPARE(reporter.boxes.size(), 1);
    QVERIFY(reporter.boxes[0].text.startsWith(QStringLiteral("Cannot open %1: ").arg(map.device(2))));
    QCOMPARE(display.messageLine(), QStringLiteral("Comm port setting error : ") + reporter.boxes[0].text);

    settings.CommSetting.Port = 1;
    ShowPortFailure(CommOpen(control, display, settings), display, reporter);
    QVERIFY(control.PortOpen());
    QCOMPARE(display.commStatus, QStringLiteral("Comm port status : opened\r\nComm 1 : 9600,e,7,1"));
    QCOMPARE(display.messageLine(), QStringLiteral("Comm port open complete"));
    QVERIFY(!display.portOpenEnabled);
    QVERIFY(display.portCloseEnabled);
    QCOMPARE(control.RThreshold(), qint16(1));

    ShowPortFailure(CommClose(control, display), display, reporter);
    QVERIFY(!control.PortOpen());
    QCOMPARE(display.commStatus, QStringLiteral("Comm port status : closed"));
    QCOMPARE(reporter.boxes.size(), 1);
}

QTEST_GUILESS_MAIN(TestLinkPty)
#include "tst_link_pty.moc"
