// The --trace file after the tool is killed with SIGKILL in the middle of a
// session: the window with its trace file (tracedwindow, made as cardtool
// makes it) on a pty against the simulated unit, which announces a card again
// and again; the process is killed as the unit sends a data frame. Every line
// of the file must be whole, every block the tool sent must be in it (a
// record is on disk before its block goes to the line), and the blocks it
// received must be those the unit sent, in order, but for the last ones in
// flight at the kill.

#include "sim/simulatedunit.h"
#include "monitor/tracefile.h"
#include "tests/support/programrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Far beyond what a loaded machine needs for an announcement.
constexpr int SettleMs = 20000;

QList<QByteArray> unitBlocks(const QList<TranscriptEntry> &entries, TranscriptEntry::Direction direction)
{
    QList<QByteArray> blocks;
    for (const TranscriptEntry &entry : entries) {
        if (entry.direction == direction && !entry.block.isEmpty())
            blocks << entry.block;
    }
    return blocks;
}

QList<QByteArray> tracedBlocks(const QList<TraceRecord> &records, TraceRecord::Direction direction)
{
    QList<QByteArray> blocks;
    for (const TraceRecord &record : records) {
        if (record.direction == direction)
            blocks << record.bytes;
    }
    return blocks;
}

} // namespace

class TestTraceKill : public QObject {
    Q_OBJECT

private slots:
    void everyBlockUpToTheKillIsInTheFile();
};

void TestTraceKill::everyBlockUpToTheKillIsInTheFile()
{
    SimulatedUnit unit;
    QString error;
    QVERIFY2(unit.start(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"session.jsonl"_s);

    ProgramRun tool(QStringLiteral(TRACEDWINDOW_PROGRAM), {u"--port"_s, u"1="_s + unit.devicePath(), u"--trace"_s, path});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    tool.setEnvironment(environment);
    QVERIFY(tool.start(SettleMs));
    QCOMPARE(tool.firstLine(SettleMs), QByteArray("open"));

    // Whole announcements: ENQ, ACK, the "DH" frame, ACK, EOT, ACK.
    auto exchanges = [&unit] {
        return unitBlocks(unit.transcript(), TranscriptEntry::HostToUnit).size();
    };
    // The card is inside at start: out, in, out, and in again.
    bool inside = true;
    auto moveCard = [&unit, &inside] {
        inside = !inside;
        return inside ? unit.insertCard() : unit.removeCard();
    };
    for (int round = 0; round < 3; ++round) {
        const qsizetype before = exchanges();
        QVERIFY(moveCard());
        QTRY_VERIFY_WITH_TIMEOUT(exchanges() >= before + 3, SettleMs);
    }
    // And one more, killed as the unit's data frame goes out.
    const qsizetype framesBefore = unitBlocks(unit.transcript(), TranscriptEntry::UnitToHost).size();
    QVERIFY(moveCard());
    QTRY_VERIFY_WITH_TIMEOUT(unitBlocks(unit.transcript(), TranscriptEntry::UnitToHost).size() >= framesBefore + 2,
                             SettleMs);
    tool.signal(SIGKILL);
    QVERIFY(tool.waitForEnd(SettleMs));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QTest::qWait(300); // the unit reads what the tool wrote before it died

    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    const QList<TranscriptEntry> transcript = unit.transcript();
    const QList<QByteArray> sentByTool = unitBlocks(transcript, TranscriptEntry::HostToUnit);
    const QList<QByteArray> sentByUnit = unitBlocks(transcript, TranscriptEntry::UnitToHost);
    QVERIFY(sentByTool.size() >= 9);

    // Everything the tool sent, in order.
    QCOMPARE(tracedBlocks(read.records, TraceRecord::Direction::Sent), sentByTool);
    // What it received: the unit's blocks in order, all but those in flight.
    const QList<QByteArray> received = tracedBlocks(read.records, TraceRecord::Direction::Received);
    QVERIFY2(received.size() >= sentByUnit.size() - 2,
             qPrintable(u"%1 of %2"_s.arg(received.size()).arg(sentByUnit.size())));
    QCOMPARE(received, sentByUnit.mid(0, received.size()));
}

QTEST_GUILESS_MAIN(TestTraceKill)
#include "tst_tracekill.moc"
