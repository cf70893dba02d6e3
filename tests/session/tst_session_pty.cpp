// The port session over the real serial control on a pseudo-terminal: what
// was read from the line reaches the trace, also when the port closes while a
// unit floods it.

#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "session/portsession.h"
#include "tests/support/ptypair.h"
#include "tests/support/memorypane.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "tests/support/waitfor.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A flood of printable characters in a pattern that shows where a byte went
// missing: position i holds 'A' + i % 26.
QByteArray pattern(qint64 from, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char('A' + (from + i) % 26);
    return bytes;
}

// What is left in the slave's input after the control closed it: never read
// by the control, so not in the trace either.
QByteArray leftInTheLine(int slave)
{
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    QByteArray left;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300) {
        pollfd in = {slave, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::read(slave, chunk, sizeof chunk);
        if (n > 0) {
            left.append(chunk, n);
            quiet.restart();
        }
    }
    return left;
}

} // namespace

class TestSessionPty : public QObject {
    Q_OBJECT

private slots:
    void bytesReadAsThePortClosesReachTheTrace_data();
    void bytesReadAsThePortClosesReachTheTrace();
};

void TestSessionPty::bytesReadAsThePortClosesReachTheTrace_data()
{
    QTest::addColumn<int>("floodMs"); // at least, before Port Close
    QTest::addColumn<bool>("gathering"); // Port Close while the engine gathers a block, or between blocks
    QTest::newRow("early, while a block is gathered") << 20 << true;
    QTest::newRow("later, while a block is gathered") << 300 << true;
    // The control has read characters whose receive event has not run yet.
    QTest::newRow("between blocks") << 300 << false;
}

void TestSessionPty::bytesReadAsThePortClosesReachTheTrace()
{
    QFETCH(int, floodMs);
    QFETCH(bool, gathering);
    RecordingBoxes reporter;
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    PortMap map;
    map.setDevice(1, pty.slavePath());
    QtSerialControl control(map);
    MemoryPane pane;
    RecordingWindowLines lines;
    PortSession session(control, pane, lines, reporter);
    session.setTraceKept(true);
    session.openPort();
    QVERIFY(session.portOpen());
    auto *port = control.findChild<QSerialPort *>(QStringLiteral("serialPort"));
    QVERIFY(port);

    qint64 written = 0;
    bool closed = false;
    QElapsedTimer flooding;
    flooding.start();
    auto closePort = [&] {
        session.closePort(QStringLiteral("Port closed"));
        closed = true;
    };
    auto writeChunk = [&] {
        const QByteArray chunk = pattern(written, 4096);
        const ssize_t n = ::write(pty.masterFd(), chunk.constData(), size_t(chunk.size()));
        if (n > 0)
            written += n;
        char answers[4096];
        while (::read(pty.masterFd(), answers, sizeof answers) > 0) {
        }
    };
    // Between blocks: the moment the control has read a new block's first
    // characters from the line, and their receive event still waits in the
    // event queue, the engine idle. The port's own signal says when it read:
    // this handler runs after the control's, which only queued the event.
    // Port Close there is Port Close at exactly that moment, every time.
    QObject::connect(port, &QSerialPort::readyRead, &control, [&] {
        if (!gathering && !closed && flooding.elapsed() >= floodMs && !session.engine().isBusy()
            && control.InBufferCount() > 0)
            closePort();
    });
    QTimer flood;
    flood.setInterval(1);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (closed) {
            flood.stop();
            return;
        }
        if (gathering) {
            // The unit floods the line; Port Close in the middle of a block
            // the engine gathers, as the window's menu does.
            if (flooding.elapsed() >= floodMs && session.engine().isBusy()) {
                flood.stop();
                closePort();
                return;
            }
            writeChunk();
            return;
        }
        // Block after block, each once the engine has ended the one before.
        if (!session.engine().isBusy() && control.InBufferCount() == 0)
            writeChunk();
    });
    flood.start();
    QVERIFY2(waitFor([&] { return closed; }, 30000), "Port Close at the chosen moment within 30 s");
    // The exchange the close ended unwinds.
    QVERIFY2(waitFor([&] { return !session.engine().isBusy(); }, 10000), "the engine idle within 10 s of Port Close");
    QTest::qWait(100);

    QByteArray traced;
    for (const TraceRecord &record : session.trace().records())
        if (record.direction == TraceRecord::Direction::Received)
            traced += record.bytes;
    const QByteArray left = leftInTheLine(pty.slaveFd());
    // Every byte the unit sent is in the trace or still in the line, in order:
    // none was read and dropped.
    QVERIFY(traced.size() > 0);
    QCOMPARE(traced.size() + left.size(), written);
    QVERIFY(traced + left == pattern(0, written));
    // Nothing was answered on the closed port: no error came of it.
    QVERIFY(reporter.boxes.isEmpty());
}

QTEST_MAIN(TestSessionPty)
#include "tst_session_pty.moc"
