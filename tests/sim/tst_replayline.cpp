// A recorded session replayed as the unit on a real pty, against a scripted
// host: each answer after its recorded gap (times as lower bounds, with room
// for a loaded machine), the unit's own ENQ at its recorded time after the
// block before; and the program cardunit-sim --replay: silence or NAK after
// a divergence, the divergence and the exit status at its end, a trace
// recorded at other line settings.

#include "scriptedhost.h"
#include "sim/replayunit.h"
#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QByteArray ENQ(1, '\x05');
const QByteArray EOT(1, '\x04');
const QByteArray ACK(1, '\x06');
const QByteArray NAK(1, '\x15');

// What a loaded machine may add to a gap.
constexpr qint64 SlackMs = 400;

// Only guards against a hang of the program.
constexpr int ProcessTimeoutMs = 30000;

QByteArray line(qint64 timeMs, const char *direction, const QByteArray &bytes)
{
    return "{\"time\":" + QByteArray::number(timeMs) + ",\"direction\":\"" + direction + "\",\"bytes\":\""
           + bytes.toHex() + "\"}\n";
}

// Read, answered with data, then an ENQ of the unit's own one and a half
// seconds after its EOT (longer than the line's thread sleeps at a time). At 9600,e,7,1 a character takes 1.146 ms (1 ms in the sums).
QByteArray session(const QByteArray &lineSettings)
{
    const QByteArray data = QByteArray::fromHex("0244523103");
    return "{\"format\":\"cardtool-trace\",\"version\":1,\"line\":\"" + lineSettings + "\",\"bcc\":1}\n"
           + line(0, "sent", ENQ)                                   // 2
           + line(105, "received", ACK)                             // gap 105-80-1 - 1 = 23 ms
           + line(110, "sent", ScriptedHost::frame("CRC"))          // 4
           + line(226, "received", ACK)                             // gap 226-80-1 - 116 = 29 ms
           + line(230, "sent", EOT)                                 // 6
           + line(350, "received", ACK + ENQ)                       // gap 350-80-2 - 231 = 37 ms
           + line(360, "sent", ACK)                                 // 8
           + line(520, "received", data)                            // gap 520-80-5 - 361 = 74 ms
           + line(530, "sent", ACK)                                 // 10
           + line(620, "received", EOT)                             // gap 620-80-1 - 531 = 8 ms
           + line(2121, "received", ENQ)                            // 1500 ms after the EOT ended
           + line(2130, "sent", ACK);
}

} // namespace

class TestReplayLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAfterTheRecordedGaps();
    void programAfterADivergence_data();
    void programAfterADivergence();
    void programPlayedToTheEnd();
    void programSaysTheRecordedSettings();

private:
    QString write(const QString &name, const QByteArray &contents) { return writeInput(m_dir.path(), name, contents); }
    QTemporaryDir m_dir;
    QString m_trace;
};

void TestReplayLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_trace = write(QStringLiteral("session.jsonl"), session("9600,e,7,1"));
}

void TestReplayLine::answersAfterTheRecordedGaps()
{
    ReplaySetup setup;
    QString error;
    QVERIFY2(ReplaySetup::fromTrace(m_trace, QByteArray(), &setup, &error), qPrintable(error));
    QCOMPARE(setup.line.text(), QByteArray("9600,e,7,1"));
    QCOMPARE(setup.settingsNote, QString());
    ReplayUnit unit(TraceFileSource::opener(m_trace), setup.line, setup.options);
    QVERIFY2(unit.start(&error), qPrintable(error));
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));

    const struct {
        QByteArray send;
        QByteArray answer;
        qint64 gapMs;
    } steps[] = {
        {ENQ, ACK, 23},
        {ScriptedHost::frame("CRC"), ACK, 29},
        {EOT, ACK + ENQ, 37},
        {ACK, QByteArray::fromHex("0244523103"), 74},
        {ACK, EOT, 8},
    };
    for (const auto &step : steps) {
        const qint64 sentNs = host.send(step.send);
        QCOMPARE(host.read(int(step.answer.size())), step.answer);
        const qint64 tookMs = (host.lastArrivalNs() - sentNs) / 1000000;
        QVERIFY2(tookMs >= step.gapMs && tookMs <= step.gapMs + SlackMs,
                 qPrintable(QStringLiteral("%1 ms for a recorded gap of %2 ms").arg(tookMs).arg(step.gapMs)));
    }
    // The unit's own ENQ, 1500 ms after its EOT.
    const qint64 eotNs = host.lastArrivalNs();
    QCOMPARE(host.read(1, 5000), ENQ);
    const qint64 afterMs = (host.lastArrivalNs() - eotNs) / 1000000;
    QVERIFY2(afterMs >= 1495 && afterMs <= 1500 + SlackMs, qPrintable(QString::number(afterMs)));
    host.send(ACK);
    QTRY_VERIFY_WITH_TIMEOUT(unit.playedToEnd(), 5000);
    QVERIFY(!unit.divergence());
    // The transcript shows the blocks both ways and the end.
    const QString transcript = UnitTranscript::format(unit.transcript());
    QVERIFY2(transcript.contains(QStringLiteral("replay: the recording is played to its end (12 blocks)")),
             qPrintable(transcript));
}

void TestReplayLine::programAfterADivergence_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("silence") << QStringList() << QByteArray();
    QTest::newRow("nak") << QStringList{QStringLiteral("--on-divergence"), QStringLiteral("nak")} << NAK;
}

void TestReplayLine::programAfterADivergence()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answer);
    ProgramRun program(QStringLiteral(CARDUNIT_SIM), QStringList{QStringLiteral("--replay"), m_trace} + options);
    QVERIFY(program.start(ProcessTimeoutMs));
    const QString path = QString::fromLocal8Bit(program.firstLine(10000));
    ScriptedHost host;
    QVERIFY(host.open(path));
    // Status Check where the recording begins with ENQ.
    host.send(ScriptedHost::frame("AP"));
    QCOMPARE(host.collect(300), answer);
    // Never a hang: the unit goes on answering as it was told, until it is ended.
    host.send(ENQ);
    QCOMPARE(host.collect(300), answer);
    QVERIFY(program.waitForOutput("replay: divergence", 5000));
    QVERIFY(program.signal(SIGTERM));
    QVERIFY(program.waitForEnd(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.errors(),
             QByteArray("cardunit-sim: divergence at block 1 (trace line 2): the host sent 02 41 50 03 12 where the "
                        "recording has the host's 05\n"));
}

void TestReplayLine::programPlayedToTheEnd()
{
    const QString shortTrace = write(QStringLiteral("short.jsonl"), line(0, "sent", ENQ) + line(105, "received", ACK));
    ProgramRun program(QStringLiteral(CARDUNIT_SIM), {QStringLiteral("--replay"), shortTrace, QStringLiteral("--quiet")});
    QVERIFY(program.start(ProcessTimeoutMs));
    ScriptedHost host;
    QVERIFY(host.open(QString::fromLocal8Bit(program.firstLine(10000))));
    host.send(ENQ);
    QCOMPARE(host.read(1), ACK);
    QVERIFY(program.write("status\n"));
    QVERIFY(program.waitForOutput("played to its end", 5000));
    QVERIFY(program.write("quit\n"));
    QVERIFY(program.waitForEnd(10000));
    QCOMPARE(program.exitCode(), 0);
    // A trace without a header: the settings it is served at are said.
    QCOMPARE(program.errors(),
             QByteArray("cardunit-sim: the trace does not say its line settings; the replay serves 9600,e,7,1\n"));
}

void TestReplayLine::programSaysTheRecordedSettings()
{
    const QString other = write(QStringLiteral("fast.jsonl"), session("19200,n,8,1"));
    ProgramRun program(QStringLiteral(CARDUNIT_SIM),
                       {QStringLiteral("--replay"), other, QStringLiteral("--line"), QStringLiteral("9600,e,7,1")});
    QVERIFY(program.start(ProcessTimeoutMs));
    QVERIFY(!program.firstLine(10000).isEmpty());
    QVERIFY(program.waitForError("\n", 5000));
    QCOMPARE(program.errors(), QByteArray("cardunit-sim: the trace was recorded at 19200,n,8,1; the replay serves "
                                "9600,e,7,1 as asked\n"));
    QVERIFY(program.write("quit\n"));
    QVERIFY(program.waitForEnd(10000));
    QCOMPARE(program.exitCode(), 3); // the host never came
}

QTEST_GUILESS_MAIN(TestReplayLine)
#include "tst_replayline.moc"
