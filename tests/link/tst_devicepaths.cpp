// Device paths that are no serial device, that are awkward to spell, that
// lead nowhere any more or that another program holds, opened by the real
// serial control: a clear description, a hint where the system shows why, and
// the port left closed. Through CommOpen both reach the message line and the box.

#include "link/commport.h"
#include "core/protocolsettings.h"
#include "link/portmap.h"
#include "tests/support/programrun.h"
#include "tests/support/ptypair.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/recordingboxes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Upper limit for each wait on the holder program in holderIsNamed; a wait ends sooner when what
// it waits for has come.
constexpr int Patience = 10000;

// Redirects Comm 1 alone, the port that openFirstPort selects; the two have to agree on the number
// or the test path is not the one opened.
PortMap mapFirstPortTo(const QString &device)
{
    PortMap map;
    map.setDevice(1, device);
    return map;
}

// Opens Comm 1; the error, or nothing when it opened.
std::optional<SerialError> openFirstPort(QtSerialControl &control)
{
    // Each of the three steps may throw a SerialError, and the first one thrown ends the sequence.
    // The control belongs to the caller, who can look at PortOpen() afterwards or try again with
    // the same object, as awkwardNames does.
    try {
        control.setCommPort(1);
        control.setSettings(LineSettings()); // 9600,e,7,1
        control.setPortOpen(true);
    } catch (const SerialError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// Each test prepares a path, maps Comm 1 to it and opens it with a real QtSerialControl. What
// differs is what lies at the path: a wrong kind of file, an oddly named link to a
// pseudo-terminal, a dangling link, a terminal held by another process, or nothing.
class TestDevicePaths : public QObject {
    Q_OBJECT

private slots:
    void notASerialDevice_data();
    void notASerialDevice();
    void awkwardNames_data();
    void awkwardNames();
    void vanishedStableName();
    void holderIsNamed();
    void hintReachesLineAndBox();
};

void TestDevicePaths::notASerialDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The system's own text for ENOTTY is asked for at run time, so the expected message holds
    // whatever wording the C library uses.
    QTest::newRow("/dev/null") << u"null"_s
                               << u"it is not a serial device ("_s + QString::fromLocal8Bit(std::strerror(ENOTTY))
            + u')';
    QTest::newRow("regular file") << u"file"_s << u"it is a regular file, not a serial device"_s;
    QTest::newRow("folder") << u"folder"_s << u"it is a folder, not a serial device"_s;
    QTest::newRow("named pipe") << u"fifo"_s << u"it is no device, so not a serial device"_s;
}

void TestDevicePaths::notASerialDevice()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name has blanks in it and nothing exists there yet; the branches below create the
    // object, or replace the path for /dev/null.
    QString path = dir.filePath(u"not a tty"_s);
    if (kind == u"null"_s) {
        path = u"/dev/null"_s;
    } else if (kind == u"file"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Read back at the end of the test, to show that the refused opening neither emptied the
        // file nor wrote to it.
        file.write("data that must stay");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Nothing holds the other end of this pipe. A blocking open for reading or writing alone
        // would wait for one, so the test also shows that the refusal comes without such a wait.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    QtSerialControl control(mapFirstPortTo(path));
    const std::optional<SerialError> error = openFirstPort(control);
    QVERIFY(error);
    // Both markers are filled in one arg() call, so a percent sign in the path could not be taken
    // for the second marker.
    QCOMPARE(error->description(), u"Cannot open %1: %2"_s.arg(path, reason));
    QVERIFY(error->hint().contains(u"--list-ports"_s));
    QVERIFY(!control.PortOpen());
    if (kind == u"file"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("data that must stay"));
    }
}

void TestDevicePaths::awkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << u"my card unit port"_s;
    QTest::newRow("non-ASCII") << u"Kartenleser-Büro-ñ"_s;
    QTest::newRow("both, and by-id shaped") << u"usb-Ünit Maker_RVK 3000_Ä1-if00-port0"_s;
}

void TestDevicePaths::awkwardNames()
{
    QFETCH(QString, name);
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // The control opens the terminal through the awkward name, while the test reads what arrives
    // at the master end.
    QVERIFY(QFile::link(pty.slavePath(), path));

    QtSerialControl control(mapFirstPortTo(path));
    const std::optional<SerialError> error = openFirstPort(control);
    // The optional is empty when the opening worked, so the report is read only if there is an
    // error.
    QVERIFY2(!error, qPrintable(error ? error->report() : QString()));
    QVERIFY(control.PortOpen());
    control.Output("ok");
    QCOMPARE(pty.readMaster(2), QByteArray("ok"));
    // Closed first, so that the next opening starts afresh and has to look up the name again.
    control.setPortOpen(false);

    // Gone: the same name in the message, whole.
    QVERIFY(QFile::remove(path));
    // Removing the path took away the link alone; the terminal behind it is still there, so the
    // failure comes from the name.
    const std::optional<SerialError> gone = openFirstPort(control);
    QVERIFY(gone);
    QVERIFY2(gone->description().startsWith(u"Cannot open %1: "_s.arg(path)), qPrintable(gone->description()));
    QVERIFY(gone->hint().contains(path));
}

void TestDevicePaths::vanishedStableName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString byId = dir.filePath(u"by-id"_s);
    QVERIFY(QDir().mkpath(byId));
    const QString link = byId + u"/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s;
    // The target is relative to the link's own folder, so it means ttyUSB7 in the temporary
    // folder. Nothing is created there, and the link dangles whatever adapters the machine has.
    QVERIFY(QFile::link(u"../ttyUSB7"_s, link));

    QtSerialControl control(mapFirstPortTo(link));
    const std::optional<SerialError> error = openFirstPort(control);
    QVERIFY(error);
    QCOMPARE(error->description(), u"Cannot open %1: "_s.arg(link) + QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Only the beginning and one phrase are compared, which leaves the spelling of the target in
    // the hint open.
    QVERIFY2(error->hint().startsWith(link + u" is a link to "_s), qPrintable(error->hint()));
    QVERIFY(error->hint().contains(u"which is gone"_s));
    QVERIFY(!control.PortOpen());
}

void TestDevicePaths::holderIsNamed()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    ProgramRun holder(QStringLiteral(HOLDPORT_PATH), {pty.slavePath()});
    QVERIFY(holder.start(Patience));
    // The holder must have the terminal before the control tries it; without this wait the control
    // could get there first and open it.
    QVERIFY(holder.waitForOutput("\n", Patience));
    QCOMPARE(holder.output(), QByteArray("held\n"));

    QtSerialControl control(mapFirstPortTo(pty.slavePath()));
    const std::optional<SerialError> error = openFirstPort(control);
    QVERIFY(error);
    QCOMPARE(error->description(), u"Cannot open %1: the port is in use by another program"_s.arg(pty.slavePath()));
    // arg() fills both %1 markers with the process number: for 4242 the text ends in
    // "/proc/4242/fd/". The descriptor number that follows is left out, hence the startsWith
    // below.
    const QString seen = u"It is held by holdport (pid %1), seen in /proc/%1/fd/"_s.arg(holder.processId());
    QVERIFY2(error->hint().startsWith(seen), qPrintable(error->hint()));
    QVERIFY(!control.PortOpen());

    holder.closeInput();
    QVERIFY(holder.waitForEnd(Patience));
}

void TestDevicePaths::hintReachesLineAndBox()
{
    RecordingBoxes reporter;
    RecordingWindowLines display;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"ttyUSB0"_s);
    QtSerialControl control(mapFirstPortTo(missing));

    // The default PortSettings have to select Comm 1, since no other port is mapped to the missing
    // path.
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    QVERIFY(!control.PortOpen());
    QCOMPARE(reporter.boxes.size(), 1);
    const QString description = u"Cannot open %1: "_s.arg(missing) + QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString hint = u"There is no %1 now; \"cardtool --list-ports\" lists the serial ports of this system."_s
                             .arg(missing);
    // The box shows the description and the hint on separate lines; the message line shows the
    // same text behind its prefix.
    QCOMPARE(reporter.boxes[0].text, description + u'\n' + hint);
    QCOMPARE(display.messageLine(), u"Comm port setting error : "_s + description + u'\n' + hint);
    QCOMPARE(display.commStatus, u"Comm port status : closed"_s);
}

QTEST_GUILESS_MAIN(TestDevicePaths)
#include "tst_devicepaths.moc"
