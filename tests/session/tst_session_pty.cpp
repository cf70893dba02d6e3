// The port session over the real serial control on a pseudo-terminal: what
// was read from the line reaches the trace, also when the port closes while a
// unit floods it.

#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "session/portsession.h"
#include "tests/support/ptypair.h"
#include "tests/support/memorypane.h"
#include "tests/support/recordingreporter.h"
#include "tests/support/recordingwindowlines.h"

#include <QElapsedTimer>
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
    RecordingReporter reporter;
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    PortMap map;
    map.setDevice(1, pty.slavePath());
    QtSerialControl control(map);
    MemoryPane pane;
    RecordingWindowLines lines;
    PortSession session(control, pane, lines);
    session.setTraceKept(true);
    session.openPort();
    QVERIFY(session.portOpen());

    // The unit floods the line; the engine gathers block after block.
    qint64 written = 0;
    bool closed = false;
    QElapsedTimer flooding;
    flooding.start();
    QTimer flood;
    flood.setInterval(1);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        // Port Close in the middle of the flood, as the window's menu does;
        // when it comes is up to the event loop, as for a click.
        if (flooding.elapsed() >= floodMs && session.engine().isBusy() == gathering
            && (gathering || control.InBufferCount() > 0)) {
            flood.stop();
            session.closePort(QStringLiteral("Port closed"));
            closed = true;
            return;
        }
        const QByteArray chunk = pattern(written, 4096);
        const ssize_t n = ::write(pty.masterFd(), chunk.constData(), size_t(chunk.size()));
        if (n > 0)
            written += n;
        char answers[4096];
        while (::read(pty.masterFd(), answers, sizeof answers) > 0) {
        }
    });
    flood.start();
    // A moment between two blocks with characters read comes by chance: a few
    // seconds on an idle machine, a minute or more on a loaded one.
    QTRY_VERIFY_WITH_TIMEOUT(closed, 180000);
    // The exchange the close ended unwinds.
    QTRY_VERIFY_WITH_TIMEOUT(!session.engine().isBusy(), 10000);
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
