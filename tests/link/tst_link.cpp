// The serial link without a line: the settings text, the port map, the
// control's closed-port behaviour, and CommOpen / CommClose / CommLost against
// the fake control.

#include "link/commport.h"
#include "tests/support/linevalue.h"
#include "tests/support/fakeserialcontrol.h"
#include "link/serialportline.h"
#include "core/protocolsettings.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/recordingboxes.h"

#include <QtTest>

namespace {

// Boxes that note the message line standing behind each box as it opens.
class BoxesOverLines : public MessageBoxes {
public:
    // Keeps a reference, so the recorded lines must outlive this object.
    explicit BoxesOverLines(const RecordingWindowLines &lines) : m_lines(lines) {}
    // Joins the message line as it stands at this moment with the box text, for example "earlier
    // message | Invalid parity code 9". A message line set after the box opened would therefore
    // not appear in the entry.
    void showFailure(const QString &description) override
    {
        seen << m_lines.messageLine() + QStringLiteral(" | ") + description;
    }
    // Notices go into the same list as failures, with the title before the text, so the order of
    // both kinds can be compared.
    void showNotice(const QString &title, const QString &text) override
    {
        seen << m_lines.messageLine() + QStringLiteral(" | ") + title + QStringLiteral(": ") + text;
    }
    // One entry for each box, in the order they were shown.
    QStringList seen;

private:
    // A reference and not a copy: each box has to read the line that is current when it opens.
    const RecordingWindowLines &m_lines;
};

} // namespace

// The first tests use the settings parser, the port map and a QtSerialControl that is not opened.
// The later ones run CommOpen, CommClose and CommLost on a FakeSerialControl, which lists the
// calls made on it and throws from the members named in its failing list. CommOpen and CommClose
// return a PortFailure, and ShowPortFailure puts it on the display and in a box, so most tests
// chain the two and then compare the display's list of changes.
class TestLink : public QObject {
    Q_OBJECT
private slots:

    void settingsText_data();
    void settingsText();
    void portMapDefaults();
    void portMapMapping_data();
    void portMapMapping();
    void closedControl();

    void commOpen_data();
    void commOpen();
    void commOpenOnOpenPort();
    void commOpenFailure_data();
    void commOpenFailure();
    void commOpenWithSettingsItCannotMake();
    void commClose();
    void commCloseOnClosedPort();
    void commCloseFailure();
    void commLost();
    void commLostAfterReopen();
};

using StatusLines = QList<QString>;

void TestLink::settingsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stop");

    // The QSerialPort values are kept as plain int because the data columns are int; settingsText
    // casts the parsed values the same way.
    const int n = QSerialPort::NoParity, o = QSerialPort::OddParity, e = QSerialPort::EvenParity;
    const int m = QSerialPort::MarkParity, s = QSerialPort::SpaceParity;
    const int one = QSerialPort::OneStop, two = QSerialPort::TwoStop;
#ifdef Q_OS_WIN
    // QSerialPort offers one and a half stop bits as a value of its own on Windows; on the other
    // systems the row expects the two-stop value.
    const int oneAndHalf = QSerialPort::OneAndHalfStop;
#else
    const int oneAndHalf = QSerialPort::TwoStop; // with 5 data bits a UART sends 1.5
#endif

    // Every text that the menus can make.
    for (int baud : {1200, 2400, 4800, 9600, 19200})
        for (const char *parity : {"n", "o", "e"})
            for (int data : {7, 8})
                for (int stop : {1, 2}) {
                    // Five rates, three parities, two data lengths and two stop lengths give 60
                    // rows, from "1200,n,7,1" to "19200,e,8,2". The text serves as the row's name
                    // too.
                    const QByteArray text = QByteArray::number(baud) + ',' + parity + ','
                        + QByteArray::number(data) + ',' + QByteArray::number(stop);
                    const int p = parity[0] == 'n' ? n : parity[0] == 'o' ? o : e;
                    QTest::newRow(text.constData()) << text << true << baud << p << data << (stop == 1 ? one : two);
                }

    // The other forms a user of such a control expects.
    QTest::newRow("lowest rate") << QByteArray("50,n,8,1") << true << 50 << n << 8 << one;
    QTest::newRow("134") << QByteArray("134,n,8,1") << true << 134 << n << 8 << one;
    QTest::newRow("115200") << QByteArray("115200,n,8,1") << true << 115200 << n << 8 << one;
    QTest::newRow("highest rate") << QByteArray("4000000,n,8,1") << true << 4000000 << n << 8 << one;
    QTest::newRow("mark") << QByteArray("9600,m,7,1") << true << 9600 << m << 7 << one;
    QTest::newRow("space") << QByteArray("9600,s,7,1") << true << 9600 << s << 7 << one;
    // The parity letter is accepted in either case and gives the same value as the small letter.
    QTest::newRow("capital parity") << QByteArray("9600,E,7,1") << true << 9600 << e << 7 << one;
    QTest::newRow("5 data bits") << QByteArray("9600,n,5,1") << true << 9600 << n << 5 << one;
    QTest::newRow("6 data bits") << QByteArray("9600,n,6,2") << true << 9600 << n << 6 << two;
    QTest::newRow("1.5 stop with 5 data") << QByteArray("9600,n,5,1.5") << true << 9600 << n << 5 << oneAndHalf;

    // Refused.
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << 0;
    // Refused rows fill the value columns with zeros as placeholders; settingsText does not fetch
    // them for these rows.
    QTest::newRow("three fields") << QByteArray("9600,e,7") << false << 0 << 0 << 0 << 0;
    QTest::newRow("five fields") << QByteArray("9600,e,7,1,1") << false << 0 << 0 << 0 << 0;
    // A blank after a comma is not trimmed away but makes the text invalid.
    QTest::newRow("blank") << QByteArray("9600, e,7,1") << false << 0 << 0 << 0 << 0;
    // 14400 is a well-formed number between the lowest and highest accepted rates, so a check of
    // the limits alone would let it through; the rate has to be one of the known ones.
    QTest::newRow("custom rate") << QByteArray("14400,n,8,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("rate 0") << QByteArray("0,n,8,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("negative rate") << QByteArray("-9600,n,8,1") << false << 0 << 0 << 0 << 0;
    // Twenty nines are more than 64 bits can hold. The number must be refused as too large and not
    // wrap round to some other rate.
    QTest::newRow("huge rate") << QByteArray("99999999999999999999,n,8,1") << false << 0 << 0 << 0 << 0;
    // The third character is a capital letter O, not a zero.
    QTest::newRow("rate with letters") << QByteArray("96O0,n,8,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("unknown parity") << QByteArray("9600,x,8,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("parity word") << QByteArray("9600,even,8,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("4 data bits") << QByteArray("9600,n,4,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("9 data bits") << QByteArray("9600,n,9,1") << false << 0 << 0 << 0 << 0;
    QTest::newRow("3 stop bits") << QByteArray("9600,n,8,3") << false << 0 << 0 << 0 << 0;
    // One and a half stop bits go only with 5 data bits, and two stop bits do not go with 5, as
    // the next row shows. Each field is valid by itself here; the combination is what gets
    // refused.
    QTest::newRow("1.5 stop with 8 data") << QByteArray("9600,n,8,1.5") << false << 0 << 0 << 0 << 0;
    QTest::newRow("2 stop with 5 data") << QByteArray("9600,n,5,2") << false << 0 << 0 << 0 << 0;
    // The explicit length of 11 takes in the NUL after the ten visible characters. Without it the
    // array would end at the NUL and hold the valid text "9600,n,8,1".
    QTest::newRow("NUL inside") << QByteArray("9600,n,8,1\0", 11) << false << 0 << 0 << 0 << 0;
}

void TestLink::settingsText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);

    LineSettings value;
    LineSettingsError error;
    QCOMPARE(ParseLineSettings(text, LineRange::serialLine(), &value, &error), accepted);
    const SerialPortLine line = SerialPortLine::of(value);
    // The parser's reason is kept for the second half of the test, where the control's refusal
    // must end with the same words.
    const QString reason = accepted ? QString() : error.reason;
    if (accepted) {
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, data);
        QFETCH(int, stop);
        QCOMPARE(line.baudRate, baud);
        QCOMPARE(int(line.parity), parity);
        QCOMPARE(int(line.dataBits), data);
        QCOMPARE(int(line.stopBits), stop);
    } else {
        // A refusal has to say why; an empty reason would leave the user's message without an
        // ending.
        QVERIFY(!reason.isEmpty());
    }

    // The control takes the values, judged as the text was: it reads back
    // what it took, and a refused value changes nothing. A text that is no
    // value at all never reaches it.
    const std::optional<LineSettings> given = LineValue(text);
    // LineValue gives nothing for a text that cannot be put into a LineSettings at all. Such a
    // text must have been refused by the parser too, and there is nothing to hand to the control.
    if (!given) {
        QVERIFY(!accepted);
        return;
    }
    QtSerialControl control;
    LineSettings before;
    // A valid value that differs from every refused row, so a refusal that still altered the
    // control would show in the last comparison.
    QVERIFY(ParseLineSettings("2400,o,7,2", LineRange::serialLine(), &before));
    control.setSettings(before);
    try {
        control.setSettings(*given);
        // Reached when the control took the value without throwing, which is right for accepted
        // rows alone.
        QVERIFY2(accepted, "a refused value was taken");
        QCOMPARE(control.Settings(), value);
    } catch (const SerialError &error) {
        // An exception for an accepted row fails here and prints the control's description.
        QVERIFY2(!accepted, qPrintable(error.description()));
        // The control was built without a map or a port number, so the message names the default
        // device of Comm 1, /dev/ttyS0 on Linux. The settings are spelled from the value and not
        // from the row's text.
        QCOMPARE(error.description(),
                 QStringLiteral("Cannot use the settings \"%1\" on %2: %3")
                     .arg(QString::fromLatin1(given->text()), PortMap::defaultDevice(1), reason));
        QCOMPARE(control.Settings(), before);
    }
}

void TestLink::portMapDefaults()
{
    const PortMap map;
    for (int port = 1; port <= PortMap::PortCount; ++port) {
#if defined(Q_OS_LINUX)
        // Comm ports count from 1 and the Linux devices from 0: Comm 1 is /dev/ttyS0 and Comm 4 is
        // /dev/ttyS3. The Windows names below use the same number as the port.
        QCOMPARE(map.device(port), QStringLiteral("/dev/ttyS%1").arg(port - 1));
#elif defined(Q_OS_WIN)
        QCOMPARE(map.device(port), QStringLiteral("COM%1").arg(port));
#endif
        QCOMPARE(map.device(port), PortMap::defaultDevice(port));
    }
    // Numbers just outside the range give an empty name instead of an error.
    QVERIFY(map.device(0).isEmpty());
    QVERIFY(map.device(PortMap::PortCount + 1).isEmpty());
}

void TestLink::portMapMapping_data()
{
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");

    QTest::newRow("first") << "1=/dev/ttyUSB0" << true << 1 << "/dev/ttyUSB0" << "";
    QTest::newRow("last") << "4=/tmp/unit" << true << 4 << "/tmp/unit" << "";
    // The text is split at the first equals sign; later ones belong to the device path.
    QTest::newRow("equals in device") << "2=/tmp/a=b" << true << 2 << "/tmp/a=b" << "";
    QTest::newRow("no equals") << "1/dev/ttyUSB0" << false << 0 << ""
                               << "Malformed port mapping \"1/dev/ttyUSB0\": expected N=DEVICE";
    QTest::newRow("no number") << "=/dev/ttyUSB0" << false << 0 << ""
                               << "Malformed port mapping \"=/dev/ttyUSB0\": expected N=DEVICE";
    // A sign is no digit, so "+1" counts as malformed and is not read as port 1.
    QTest::newRow("sign") << "+1=/dev/ttyUSB0" << false << 0 << ""
                          << "Malformed port mapping \"+1=/dev/ttyUSB0\": expected N=DEVICE";
    QTest::newRow("zero") << "0=/dev/ttyUSB0" << false << 0 << ""
                          << "Port number 0 in \"0=/dev/ttyUSB0\" is outside 1 to 4";
    QTest::newRow("five") << "5=/dev/ttyUSB0" << false << 0 << ""
                          << "Port number 5 in \"5=/dev/ttyUSB0\" is outside 1 to 4";
    // Eleven nines are beyond 32 bits. The text still has the right form, so it is reported as out
    // of range, with the digits as they were typed.
    QTest::newRow("long number") << "99999999999=/dev/x" << false << 0 << ""
                                 << "Port number 99999999999 in \"99999999999=/dev/x\" is outside 1 to 4";
    // The %1 is part of the user's text and must come out unchanged; a message filled by one arg()
    // after another could put a later value in its place.
    QTest::newRow("markers in the text") << "7=/dev/%1" << false << 0 << ""
                                         << "Port number 7 in \"7=/dev/%1\" is outside 1 to 4";
    // Leading zeros do not change the number: "01" and "001" both mean port 1. When the number is
    // refused, the message repeats it with its zeros, as the rows for "000" and "005" show.
    QTest::newRow("a leading zero") << "01=/dev/ttyUSB0" << true << 1 << "/dev/ttyUSB0" << "";
    QTest::newRow("leading zeros") << "001=/dev/ttyUSB0" << true << 1 << "/dev/ttyUSB0" << "";
    QTest::newRow("many leading zeros") << "00000000000004=/dev/ttyUSB0" << true << 4 << "/dev/ttyUSB0" << "";
    QTest::newRow("zeros alone") << "000=/dev/ttyUSB0" << false << 0 << ""
                                 << "Port number 000 in \"000=/dev/ttyUSB0\" is outside 1 to 4";
    QTest::newRow("a zero before five") << "005=/dev/ttyUSB0" << false << 0 << ""
                                        << "Port number 005 in \"005=/dev/ttyUSB0\" is outside 1 to 4";
    QTest::newRow("empty device") << "3=" << false << 0 << "" << "No device given for port 3 in \"3=\"";
    // A device of blanks alone counts as no device, just like the empty one.
    QTest::newRow("blank device") << "3=  " << false << 0 << "" << "No device given for port 3 in \"3=  \"";
}

void TestLink::portMapMapping()
{
    QFETCH(QString, mapping);
    QFETCH(bool, accepted);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(QString, error);

    PortMap map;
    QString reason;
    QCOMPARE(map.applyMapping(mapping, &reason), accepted);
    // The reason stays empty when the mapping was accepted, so this comparison serves both kinds
    // of row.
    QCOMPARE(reason, error);
    // Ports other than the mapped one must keep their defaults. Refused rows have port 0, which
    // matches no p, so for them the loop checks that the map was left entirely as it was.
    for (int p = 1; p <= PortMap::PortCount; ++p)
        QCOMPARE(map.device(p), p == port ? device : PortMap::defaultDevice(p));
}

void TestLink::closedControl()
{
    PortMap map;
    map.setDevice(2, QStringLiteral("/dev/ttyUSB7"));
    QtSerialControl control(map);
    // Selecting a port on the closed control is enough for device() to give the mapped path;
    // nothing is opened for it.
    control.setCommPort(2);
    QCOMPARE(control.CommPort(), qint16(2));
    QCOMPARE(control.device(), QStringLiteral("/dev/ttyUSB7"));
    QVERIFY(!control.PortOpen());

    // Port numbers outside the map are refused and the old one stays.
    for (qint16 port : {qint16(0), qint16(5), qint16(-1)}) {
        QVERIFY_THROWS_EXCEPTION(SerialError, control.setCommPort(port));
        QCOMPARE(control.CommPort(), qint16(2));
    }

    try {
        control.Output("x");
        // Reached only if Output did not throw.
        QFAIL("Output on a closed port succeeded");
    } catch (const SerialError &error) {
        QCOMPARE(error.description(), QStringLiteral("Cannot write to /dev/ttyUSB7: the port is closed"));
    }
    // Unlike writing, reading from a closed port is no error: there are zero bytes waiting and
    // Input gives an empty array.
    QCOMPARE(control.InBufferCount(), 0);
    QCOMPARE(control.Input(), QByteArray());

    // A negative threshold is refused, while 1, the value CommOpen sets, is accepted on the closed
    // port too.
    QVERIFY_THROWS_EXCEPTION(SerialError, control.setRThreshold(-1));
    control.setRThreshold(1);
    QCOMPARE(control.RThreshold(), qint16(1));
    QCOMPARE(control.CommEvent(), 0);

    // A port without a device cannot open.
    map.setDevice(3, QString());
    // The local map was changed after the control had been built, so it is handed over again
    // before port 3 is chosen.
    control.setPortMap(map);
    // Choosing a port that has no device is allowed; the refusal comes when it is opened, and it
    // names the Comm number because there is no path to name.
    control.setCommPort(3);
    try {
        control.setPortOpen(true);
        QFAIL("a port without a device opened");
    } catch (const SerialError &error) {
        QCOMPARE(error.description(), QStringLiteral("Cannot open Comm 3: no device is given for it"));
    }
    QVERIFY(!control.PortOpen());
}

void TestLink::commOpen_data()
{
    QTest::addColumn<int>("port");
    // The rate is given as an index: the test computes 1200 shifted left by it, so 0 is 1200, 3 is
    // 9600 and 4 is 19200.
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("bitlength");
    // In these rows code 0 stands for n, 1 for o and 2 for e in the settings text.
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopbit");
    QTest::addColumn<int>("rtsFlag");
    QTest::addColumn<int>("dtrFlag");
    QTest::addColumn<QByteArray>("settings");

    QTest::newRow("defaults on Comm 1") << 1 << 3 << 7 << 2 << 1 << 1 << 1 << QByteArray("9600,e,7,1");
    QTest::newRow("Comm 3") << 3 << 3 << 7 << 2 << 1 << 1 << 1 << QByteArray("9600,e,7,1");
    QTest::newRow("19200,n,8,2 on Comm 4") << 4 << 4 << 8 << 0 << 2 << 1 << 1 << QByteArray("19200,n,8,2");
    QTest::newRow("1200 odd") << 2 << 0 << 7 << 1 << 1 << 1 << 1 << QByteArray("1200,o,7,1");
    // The RTS and DTR flags are no part of the settings text; these two rows change a control line
    // and leave the text as it was.
    QTest::newRow("RTS off") << 1 << 3 << 7 << 2 << 1 << 0 << 1 << QByteArray("9600,e,7,1");
    QTest::newRow("DTR off") << 1 << 3 << 7 << 2 << 1 << 1 << 0 << QByteArray("9600,e,7,1");
}

void TestLink::commOpen()
{
    QFETCH(int, port);
    QFETCH(int, baudIndex);
    QFETCH(int, bitlength);
    QFETCH(int, parity);
    QFETCH(int, stopbit);
    QFETCH(int, rtsFlag);
    QFETCH(int, dtrFlag);
    QFETCH(QByteArray, settings);

    PortSettings portSettings;
    portSettings.CommSetting.Port = qint16(port);
    // The field is 16 bits wide and signed. 19200, from index 4, still fits; index 5 would give
    // 38400, above the limit of 32767.
    portSettings.CommSetting.Baudrate = qint16(1200 << baudIndex);
    portSettings.CommSetting.Bitlength = quint8(bitlength);
    portSettings.CommSetting.Parity = quint8(parity);
    portSettings.CommSetting.Stopbit = quint8(stopbit);
    portSettings.RTSFlag = quint8(rtsFlag);
    portSettings.DTRFlag = quint8(dtrFlag);

    RecordingBoxes reporter;
    FakeSerialControl control;
    // Has the fake list the setRThreshold call as well, which the expected calls below include.
    control.recordThreshold = true;
    RecordingWindowLines display;
    ShowPortFailure(CommOpen(control, display, portSettings), display, reporter);

    // The whole list is compared, so the order counts: port number, settings, threshold and both
    // control lines are set first, and the port is opened last with everything in place. The flags
    // are passed as bool and appear as 1 or 0.
    const StatusLines expectedCalls = {
        QStringLiteral("setCommPort %1").arg(port),
        QStringLiteral("setSettings ") + QString::fromLatin1(settings),
        QStringLiteral("setRThreshold 1"),
        QStringLiteral("setRTSEnable %1").arg(rtsFlag != 0),
        QStringLiteral("setDTREnable %1").arg(dtrFlag != 0),
        QStringLiteral("setPortOpen 1"),
    };
    QCOMPARE(control.calls, expectedCalls);
    QVERIFY(control.PortOpen());
    QCOMPARE(control.RThreshold(), qint16(1));

    // The status takes two lines, for example "Comm port status : opened" and below it "Comm 4 :
    // 19200,n,8,2".
    const QString status = QStringLiteral("Comm port status : opened\r\nComm %1 : ").arg(port)
        + QString::fromLatin1(settings);
    // The display changes in this order: status, message, then the two menu entries, which swap so
    // that only closing is offered.
    QCOMPARE(display.changes, StatusLines({QStringLiteral("status ") + status,
                                           QStringLiteral("message Comm port open complete"),
                                           QStringLiteral("portOpen 0"), QStringLiteral("portClose 1")}));
    QVERIFY(reporter.boxes.isEmpty());
}

void TestLink::commOpenOnOpenPort()
{
    RecordingBoxes reporter;
    FakeSerialControl control;
    control.recordThreshold = true;
    control.setPortOpen(true);
    // The fake was opened directly; its call is removed so that anything listed later comes from
    // CommOpen.
    control.calls.clear();
    RecordingWindowLines display;
    display.messageLines << QStringLiteral("Status : ACK");

    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);

    // With the port already open CommOpen does no step and reports no failure, so the earlier
    // message stays and no box appears.
    QVERIFY(control.calls.isEmpty());
    QVERIFY(display.changes.isEmpty());
    QCOMPARE(display.messageLine(), QStringLiteral("Status : ACK"));
    QVERIFY(reporter.boxes.isEmpty());
}

void TestLink::commOpenFailure_data()
{
    // The member's name is both the row's name and the entry for the fake's failing list, so each
    // row makes exactly one member throw.
    QTest::addColumn<QString>("member");
    // Each step of the opening, including the read-backs after the port opened.
    for (const char *member : {"PortOpen", "setCommPort", "setSettings", "setRThreshold", "setRTSEnable",
                               "setDTREnable", "setPortOpen", "CommPort", "Settings"})
        QTest::newRow(member) << QString::fromLatin1(member);
}

void TestLink::commOpenFailure()
{
    QFETCH(QString, member);

    RecordingBoxes reporter;
    FakeSerialControl control;
    control.failing = {member};
    control.failureDescription = QStringLiteral("Cannot open /dev/fake: Permission denied");
    RecordingWindowLines display;
    display.messageLines << QStringLiteral("earlier message");

    // What failed comes back, and nothing is shown until its caller shows it.
    const PortFailure failure = CommOpen(control, display, PortSettings());
    QVERIFY(failure.failed());
    QCOMPARE(failure.description, QStringLiteral("Cannot open /dev/fake: Permission denied"));
    // This field is for settings that have no valid text. The default settings have one, so
    // whatever the control throws goes into description alone.
    QVERIFY(failure.settingsFailure.isEmpty());
    QVERIFY(display.changes.isEmpty());
    QVERIFY(reporter.boxes.isEmpty());
    ShowPortFailure(failure, display, reporter);

    // The status line and the menus keep what they showed; the port stays closed.
    QCOMPARE(display.commStatus, QStringLiteral("Comm port status : closed"));
    QVERIFY(display.portOpenEnabled);
    QVERIFY(!display.portCloseEnabled);
    // The message is the one change on the display, and its prefix is the same for every step,
    // even one that has nothing to do with the settings.
    QCOMPARE(display.changes,
             StatusLines({QStringLiteral("message Comm port setting error : Cannot open /dev/fake: Permission denied")}));
    // Must come before the question below: in the "PortOpen" row that very member is set to fail
    // and would throw here.
    control.failing.clear();
    // In the "CommPort" and "Settings" rows the port had already opened when the failure came, so
    // CommOpen must have closed it again.
    QVERIFY(!control.PortOpen());

    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(reporter.boxes[0].text, QStringLiteral("Cannot open /dev/fake: Permission denied"));
    QVERIFY(reporter.boxes[0].critical);
}

// Settings that no line can have (no menu makes them): their own box first,
// over the line as it stood, then the control's refusal as the message line
// and its box, as the opening always showed them.
void TestLink::commOpenWithSettingsItCannotMake()
{
    FakeSerialControl control;
    // The fake is told to refuse the settings, standing in for a real control that is given a
    // parity it does not know.
    control.failing = {QStringLiteral("setSettings")};
    control.failureDescription = QStringLiteral("Cannot set 9600,?,7,1: the parity must be n, o, e, m or s");
    RecordingWindowLines display;
    display.messageLines << QStringLiteral("earlier message");
    PortSettings settings;
    // Outside the codes 0 to 2 that commOpen_data uses.
    settings.CommSetting.Parity = 9;

    const PortFailure failure = CommOpen(control, display, settings);
    // Both failures come back in one result: the code that has no letter, and the control's
    // refusal. CommOpen goes on to the control after the first one instead of stopping there.
    QCOMPARE(failure.settingsFailure, QStringLiteral("Invalid parity code 9"));
    QCOMPARE(failure.description, control.failureDescription);
    QVERIFY(display.changes.isEmpty());

    BoxesOverLines boxes(display);
    ShowPortFailure(failure, display, boxes);
    // The first entry still has the earlier message, so its box opened before the line changed.
    // The second has the new message line, so the line was set before that box opened.
    QCOMPARE(boxes.seen, QStringList({QStringLiteral("earlier message | Invalid parity code 9"),
                                      QStringLiteral("Comm port setting error : ") + control.failureDescription
                                          + QStringLiteral(" | ") + control.failureDescription}));
    QVERIFY(!control.PortOpen());
}

void TestLink::commClose()
{
    RecordingBoxes reporter;
    FakeSerialControl control;
    RecordingWindowLines display;
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    // What the opening wrote is dropped, so the comparisons below see the closing alone.
    display.changes.clear();
    control.calls.clear();

    ShowPortFailure(CommClose(control, display), display, reporter);

    // Closing is a single call; the port number, settings and control lines are left alone.
    QCOMPARE(control.calls, StatusLines({QStringLiteral("setPortOpen 0")}));
    QVERIFY(!control.PortOpen());
    // The message line keeps "Comm port open complete".
    QCOMPARE(display.changes, StatusLines({QStringLiteral("status Comm port status : closed"),
                                           QStringLiteral("portOpen 1"), QStringLiteral("portClose 0")}));
    QCOMPARE(display.messageLine(), QStringLiteral("Comm port open complete"));
    QVERIFY(reporter.boxes.isEmpty());
}

void TestLink::commCloseOnClosedPort()
{
    RecordingBoxes reporter;
    FakeSerialControl control;
    RecordingWindowLines display;

    ShowPortFailure(CommClose(control, display), display, reporter);

    // Closing a closed port does nothing at all: no call, no change on the display and no box.
    QVERIFY(control.calls.isEmpty());
    QVERIFY(display.changes.isEmpty());
    QVERIFY(reporter.boxes.isEmpty());
}

void TestLink::commCloseFailure()
{
    RecordingBoxes reporter;
    FakeSerialControl control;
    RecordingWindowLines display;
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    display.changes.clear();
    const QString openStatus = display.commStatus;

    // The fake opens and closes through the same member, so this is set after the opening and then
    // hits the close.
    control.failing = {QStringLiteral("setPortOpen")};
    control.failureDescription = QStringLiteral("Cannot close /dev/fake: Input/output error");
    ShowPortFailure(CommClose(control, display), display, reporter);

    // The port could not be closed, so the status keeps the text of the open port, and the menu
    // entries do not change either.
    QCOMPARE(display.commStatus, openStatus);
    // A failed close uses the same prefix on the message line as a failed opening.
    QCOMPARE(display.changes,
             StatusLines({QStringLiteral("message Comm port setting error : Cannot close /dev/fake: Input/output error")}));
    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes[0].text, QStringLiteral("Cannot close /dev/fake: Input/output error"));
    QVERIFY(reporter.boxes[0].critical);
}

void TestLink::commLost()
{
    RecordingBoxes reporter;
    FakeSerialControl control;
    RecordingWindowLines display;
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    display.changes.clear();
    // The lambda refers to locals of this test. The control is one of them, and the connection
    // ends when it is destroyed.
    connect(&control, &SerialControl::DeviceLost, this,
            [&](const PortLoss &loss) {
                // CommLost sets the status and the menu entries, and ShowPortLoss then adds the
                // message and the box. The expected changes below depend on this order.
                CommLost(control, display);
                ShowPortLoss(loss, display, reporter);
            });

    // The device and the reason make up the text shown to the user: "Lost /dev/fake: the device
    // hung up".
    control.loseDevice({QStringLiteral("/dev/fake"), QStringLiteral("the device hung up")});

    QCOMPARE(display.changes,
             StatusLines({QStringLiteral("status Comm port status : closed"), QStringLiteral("portOpen 1"),
                          QStringLiteral("portClose 0"),
                          QStringLiteral("message Lost /dev/fake: the device hung up")}));
    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(reporter.boxes[0].text, QStringLiteral("Lost /dev/fake: the device hung up"));

    // The port opens again from the menu.
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    // The loss leaves nothing behind that stops a new opening, and the new message replaces the
    // one about the loss.
    QVERIFY(control.PortOpen());
    QCOMPARE(display.messageLine(), QStringLiteral("Comm port open complete"));
}

void TestLink::commLostAfterReopen()
{
    // A loss told late, when the port is open again: the display stays with the open port.
    RecordingBoxes reporter;
    FakeSerialControl control;
    RecordingWindowLines display;
    ShowPortFailure(CommOpen(control, display, PortSettings()), display, reporter);
    display.changes.clear();
    // The port is open again at this point, so CommLost must not touch the status or the menus;
    // otherwise the window would show a closed port while it is open.
    CommLost(control, display);
    ShowPortLoss({QStringLiteral("/dev/fake"), QStringLiteral("the device hung up")}, display, reporter);

    QVERIFY(!display.portOpenEnabled);
    QVERIFY(display.portCloseEnabled);
    // The message is the single change, and it comes from ShowPortLoss: the user still learns of
    // the loss although the port is open again.
    QCOMPARE(display.changes,
             StatusLines({QStringLiteral("message Lost /dev/fake: the device hung up")}));
    QCOMPARE(reporter.boxes.size(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
