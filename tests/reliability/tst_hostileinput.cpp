// Long and hostile input through the window: the main window on a real
// QSerialPort over a pty, and the test as the unit at the far end, sending
// blocks no real unit should: a data frame of 60,000 characters, a frame
// mostly of NULs, every byte value 0 to 255, and a stream that never pauses.
// Each must reach the engine exactly and show on the monitor exactly (a block
// whose text passes the monitor's 64 KiB shows its start and a note of what
// was left out), the tool must answer as the protocol says, and the window
// must keep handling events while the block is gathered. A loss while a block
// is gathered is reported once.

#include "core/controlcharacters.h"
#include "engine/engine.h"
#include "tests/reliability/farendwriter.h"
#include "ui/frmmain.h"
#include "ui/monitorbox.h"
#include "link/portmap.h"
#include "tests/support/ptypair.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingboxes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// Far beyond what a loaded machine needs for any of these blocks.
constexpr int SettleMs = 60000;

const QByteArray STX(1, ControlCharacter::STX);
const QByteArray ETX(1, ControlCharacter::ETX);
const QByteArray ACK(1, ControlCharacter::ACK);

// STX, the text, ETX and the one-character BCC over the text and ETX.
QByteArray dataFrame(const QByteArray &text)
{
    quint8 check = 0;
    for (char c : text + ETX)
        check ^= quint8(c);
    return STX + text + ETX + char(check);
}

// What the monitor must show of a block, worked out here on its own.
QByteArray shown(const QByteArray &block, bool ascii)
{
    if (!ascii)
        return block.toHex(' ').toUpper();
    QByteArray text = block;
    for (char &c : text) {
        if (c == '\0' || c == '\r')
            c = '\x01';
    }
    return text;
}

// The monitor's line of a received block: all of it, or its first 64 KiB of
// text and a note of the bytes left out.
QByteArray shownLine(const QByteArray &block, bool ascii)
{
    const qsizetype fits = ascii ? 65536 : 21845; // 21,845 HEX pairs and their blanks: 65,534 characters
    if (block.size() <= fits)
        return "\r\nRD:" + shown(block, ascii);
    return "\r\nRD:" + shown(block.left(fits), ascii) + "\r\n   <" + QByteArray::number(block.size())
        + " bytes: the first " + QByteArray::number(fits) + " shown, " + QByteArray::number(block.size() - fits)
        + " left out>";
}

// Long, but within the bound of one block.
QByteArray longData()
{
    QByteArray data = "DR";
    while (data.size() < 2 + 60000)
        data += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    data.truncate(2 + 60000);
    return data;
}

QByteArray nulHeavyData()
{
    QByteArray data = "DR";
    for (int i = 0; i < 200; ++i)
        data += QByteArray(40, '\0') + "A\r\n" + QByteArray(1, '\0') + "\r";
    return data;
}

QByteArray everyByte()
{
    QByteArray block;
    for (int code = 0; code < 256; ++code)
        block.append(char(code));
    return block;
}

PortMap firstPortTo(const PtyPair &pty)
{
    PortMap map;
    map.setDevice(1, pty.slavePath());
    return map;
}

// The main window whose Comm 1 is the slave of a pty; the test plays the unit
// at the master.
struct WindowOnPty {
    explicit WindowOnPty(MessageBoxes &boxes) : MSComm1(firstPortTo(pty)), window(MSComm1, boxes) {}
    PtyPair pty;
    QtSerialControl MSComm1;
    frmMain window;
};

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT

private slots:

    void blockShowsOnMonitor_data();
    void blockShowsOnMonitor();
    void floodIsCutIntoBoundedBlocks();
    void lossWhileGatheringIsReportedOnce();
};

void TestHostileInput::blockShowsOnMonitor_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QByteArray>("answer"); // what the tool sends back
    QTest::addColumn<QString>("status");

    const QString read = QStringLiteral("Status : Read response");
    // Not a frame (no STX first): checked, refused, nothing sent.
    const QString refused = QStringLiteral("Status : Communication error.  Unexpected response");

    QTest::newRow("60,000 characters, HEX") << dataFrame(longData()) << false << ACK << read;
    QTest::newRow("60,000 characters, ASCII") << dataFrame(longData()) << true << ACK << read;
    QTest::newRow("mostly NUL, ASCII") << dataFrame(nulHeavyData()) << true << ACK << read;
    QTest::newRow("mostly NUL, HEX") << dataFrame(nulHeavyData()) << false << ACK << read;
    QTest::newRow("every byte value, HEX") << everyByte() << false << QByteArray() << refused;
    QTest::newRow("every byte value, ASCII") << everyByte() << true << QByteArray() << refused;
    QTest::newRow("every byte value in a frame, ASCII") << dataFrame("DR" + everyByte()) << true << ACK << read;
}

void TestHostileInput::blockShowsOnMonitor()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, ascii);
    QFETCH(QByteArray, answer);
    QFETCH(QString, status);

    RecordingBoxes reporter;
    WindowOnPty rig(reporter);
    PtyPair &pty = rig.pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    QtSerialControl &MSComm1 = rig.MSComm1;
    frmMain &window = rig.window;
    window.show();

    window.menCommNo_Click(0);
    QVERIFY(MSComm1.PortOpen());
    if (ascii)
        window.findChild<QRadioButton *>(QStringLiteral("optASCII"))->click();
    auto *parameter = window.findChild<QLineEdit *>(QStringLiteral("txtParameter"));
    auto *monitor = window.findChild<MonitorBox *>(QStringLiteral("txtMonitor"));
    auto *message = window.findChild<QLabel *>(QStringLiteral("labMessage"));
    QVERIFY(parameter && monitor && message);
    parameter->clear();
    const QByteArray before = window.monitorBox().text();
    QList<QByteArray> received;
    connect(&window.engine(), &Engine::lineEvent, this, [&received](const LineEvent &event) {
        if (event.kind == LineEvent::Kind::Received)
            received << event.bytes;
    });

    // While the block is gathered (receive events off), the operator types:
    // the keys are posted, so they only arrive if the event loop keeps running.
    bool ranWhileGathering = false;
    QTimer operatorHand;
    operatorHand.setInterval(1);
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        if (MSComm1.RThreshold() != 0 || ranWhileGathering)
            return;
        ranWhileGathering = true;
        for (const char c : QByteArray("typed")) {
            const QString key = QString(QLatin1Char(c));
            QCoreApplication::postEvent(parameter, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key));
            QCoreApplication::postEvent(parameter, new QKeyEvent(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key));
        }
    });
    operatorHand.start();

    FarEndWriter unit(pty.masterFd());
    unit.write(block);

    const QByteArray expected = before + shownLine(block, ascii)
        + (answer.isEmpty() ? QByteArray() : "\r\nSD:" + shown(answer, ascii));
    QTRY_VERIFY_WITH_TIMEOUT(window.monitorBox().text().size() >= expected.size() && !window.engine().isBusy()
                                 && MSComm1.RThreshold() == 1,
                             SettleMs);
    QVERIFY(!unit.failed());
    // The engine got the block whole, as one block.
    QCOMPARE(received.size(), 1);
    QVERIFY(received.first() == block);
    QCOMPARE(window.monitorBox().text().size(), expected.size());
    QVERIFY(window.monitorBox().text() == expected); // QCOMPARE would print 64 KiB
    // The widget shows what the monitor holds, through Latin-1, once the
    // batch interval of a block this long has ended. (Its raw text:
    // the plain text would turn the no-break space, code A0, into a blank.)
    QTRY_VERIFY_WITH_TIMEOUT(!window.monitorBox().hasPendingText(), SettleMs);
    QString onScreen = monitor->document()->toRawText();
    onScreen.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QVERIFY(onScreen == MonitorBox::displayText(expected));

    QVERIFY(ranWhileGathering);
    QTRY_COMPARE_WITH_TIMEOUT(parameter->text(), QStringLiteral("typed"), SettleMs);
    QCOMPARE(message->text(), status);
    QVERIFY(reporter.boxes.isEmpty());

    // On the line: the answer, and nothing after it.
    QCOMPARE(pty.readMaster(answer.size() + 1, answer.isEmpty() ? 300 : 1000), answer);
}

void TestHostileInput::floodIsCutIntoBoundedBlocks()
{
    // A unit that sends without pause: the stream becomes blocks of at most
    // 64 KiB, each shown whole, and no character is lost.
    constexpr qsizetype blockBound = 64 * 1024;
    RecordingBoxes reporter;
    WindowOnPty rig(reporter);
    PtyPair &pty = rig.pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    QtSerialControl &MSComm1 = rig.MSComm1;
    frmMain &window = rig.window;
    window.show();
    window.menCommNo_Click(0);
    QVERIFY(MSComm1.PortOpen());
    QList<qsizetype> blocks; // as the engine gathered them
    qsizetype received = 0;
    connect(&window.engine(), &Engine::lineEvent, this, [&](const LineEvent &event) {
        if (event.kind == LineEvent::Kind::Received) {
            blocks << event.bytes.size();
            received += event.bytes.count('A');
        }
    });

    const qsizetype total = 2 * blockBound + 1000;
    FarEndWriter unit(pty.masterFd());
    unit.write(QByteArray(total, 'A')); // no STX: no frame, nothing answered

    QTRY_VERIFY_WITH_TIMEOUT(received == total && !window.engine().isBusy(), SettleMs);
    QCOMPARE(window.monitorBox().text().count("\r\nRD:"), blocks.size());
    QVERIFY(blocks.size() >= 3);
    for (qsizetype size : blocks)
        QVERIFY(size <= blockBound);
    QCOMPARE(blocks.first(), qsizetype(65536));
}

void TestHostileInput::lossWhileGatheringIsReportedOnce()
{
    // The unit's ENQ is answered, the start of its data frame comes, and the
    // line goes 30 ms later, while the window's engine gathers the frame
    // inside its wait: one report, wired as the program wires it.
    RecordingBoxes reporter;
    WindowOnPty rig(reporter);
    PtyPair &pty = rig.pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    QtSerialControl &MSComm1 = rig.MSComm1;
    frmMain &window = rig.window;
    window.show();
    window.menCommNo_Click(0);
    QVERIFY(MSComm1.PortOpen());

    QVERIFY(pty.writeMaster("\x05"));
    QTRY_VERIFY_WITH_TIMEOUT(window.monitorBox().text().endsWith("\r\nRD:05\r\nSD:06"), SettleMs);
    QVERIFY(pty.writeMaster("\x02" "DH2"));
    QTest::qWait(30);
    pty.closeMaster();

    QTRY_VERIFY_WITH_TIMEOUT(!MSComm1.PortOpen() && !window.engine().isBusy(), SettleMs);
    QTest::qWait(300);
    QCOMPARE(reporter.boxes.size(), 1);
    QVERIFY2(reporter.boxes[0].text.startsWith(QStringLiteral("Lost ")), qPrintable(reporter.boxes[0].text));
    QCOMPARE(window.monitorBox().text().count("\r\nPort lost: "), 1);
    auto *message = window.findChild<QLabel *>(QStringLiteral("labMessage"));
    QVERIFY2(message->text().contains(QStringLiteral("the device hung up")), qPrintable(message->text()));
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
