// A session recorded from the simulated unit with every road of the handshake
// (NAK repeats, bad BCC up to CAN, a card announced by the unit on its own, a
// hang-up) replayed as the unit: the built "cardtool run" against the replay
// shows the same blocks in the same order within the recorded timing, and a
// host that sends another command fails at that step, naming the block.

#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Only guards against a hang; the runs take seconds.
constexpr int ProcessTimeoutMs = 120000;

ProgramResult runTool(const QStringList &arguments)
{
    return ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), arguments, ProcessTimeoutMs);
}

QByteArray roads(const QByteArray &device, const QByteArray &fourthCommand)
{
    return "name: roads\nline: 9600,e,7,1\nbcc: 1\nunits:\n  - name: unit\n    device: " + device
           + "\nsteps:\n"
             "  - command: Status Check\n    simulate: {fault: nak, at: enq, count: 2}\n    expect: {response: DA}\n"
             "  - command: Read\n    simulate: {fault: badbcc, at: data, count: 3}\n    expect: bcc-overflow\n"
             "  - command: Holding Time and Pull in Inside (time)\n    parameter: \"1\"\n    expect: ok\n"
             "  - command: "
           + fourthCommand
           + "\n    pause: 2000ms\n"
             "  - command: Reset\n    simulate: {fault: hangup, at: frame}\n    expect: lost\n";
}

} // namespace

class TestReplayRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void replayShowsTheRecordedBlocks();
    void divergenceNamesTheBlock();
    void replayEndedEarlyIsSaid();

private:
    QString write(const QString &name, const QByteArray &contents) { return writeInput(m_dir.path(), name, contents); }
    QTemporaryDir m_dir;
    QString m_recorded;
};

void TestReplayRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString sequence = write(u"record.yaml"_s, roads("/dev/null", "Status Check\n    expect: {response: DA}"));
    const ProgramResult run = runTool({u"run"_s, u"--simulate"_s, u"1"_s, u"--trace"_s, m_dir.filePath(u"recorded"_s),
                                  sequence});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    m_recorded = m_dir.filePath(u"recorded/sim-1.jsonl"_s);
    // Every road is in the recording.
    QFile trace(m_recorded);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    QCOMPARE(text.count("\"direction\":\"received\",\"bytes\":\"15\""), 2); // NAK, NAK to the ENQs
    QVERIFY(text.contains("\"direction\":\"sent\",\"bytes\":\"18\""));     // CAN after three bad frames
    QVERIFY(text.contains("<ENQ> the unit has data to send"));            // the announced card
    QVERIFY(text.contains("Lost "));                                     // the hang-up
    // And each step's markers, which the replay must pass over.
    QCOMPARE(text.count("\"step\":\"start\""), 5);
    QCOMPARE(text.count("\"step\":\"end\""), 5);
}

void TestReplayRun::replayShowsTheRecordedBlocks()
{
    const QString sequence = write(u"replay.yaml"_s, roads("replay:" + m_recorded.toLocal8Bit(),
                                                           "Status Check\n    expect: {response: DA}"));
    const ProgramResult run = runTool({u"run"_s, u"--trace"_s, m_dir.filePath(u"replayed"_s), sequence});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

    // The host saw the same blocks in the same order, each within 150 ms of
    // its recorded gap to the block before (a loaded machine is slower).
    const ProgramResult compare = runTool({u"--compare-traces"_s, m_recorded, m_dir.filePath(u"replayed/unit.jsonl"_s),
                                      u"--tolerance"_s, u"150"_s});
    QVERIFY2(compare.exitCode == 0, qPrintable(compare.out + compare.err));
    QVERIFY2(compare.out.startsWith(u"the same "_s), qPrintable(compare.out));
    QVERIFY2(!compare.out.contains(u"ms after the block before"_s), qPrintable(compare.out));
    // The replayed run marks the same steps with the same ends.
    auto markers = [](const QString &path) {
        QList<QByteArray> marks;
        for (const QByteArray &line : contentsOf(path).split('\n'))
            if (line.contains("\"step\":"))
                marks << line.mid(line.indexOf(",\"step\":"));
        return marks;
    };
    const QList<QByteArray> recorded = markers(m_recorded);
    QCOMPARE(recorded.size(), 10);
    QCOMPARE(markers(m_dir.filePath(u"replayed/unit.jsonl"_s)), recorded);
}

void TestReplayRun::divergenceNamesTheBlock()
{
    // The fourth command is Reset where the recording has Status Check.
    const QString sequence =
        write(u"other.yaml"_s, roads("/dev/null", "Reset\n    expect: ok"));
    const ProgramResult run = runTool({u"run"_s, u"--replay"_s, m_recorded, sequence});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.out.split(u'\n');
    QString failed;
    for (const QString &line : lines) {
        if (line.contains(u"FAIL"_s) && line.contains(u"the host left the recording"_s))
            failed = line;
    }
    QVERIFY2(failed.contains(u"4 Reset"_s), qPrintable(run.out));
    QVERIFY2(failed.contains(u"the host sent 02 52 53 03 02 where the recording has the host's 02 41 50 03 12"_s),
             qPrintable(failed));
    // The steps before it passed.
    QVERIFY2(run.out.contains(u"unit  (3/5)  3 Holding Time and Pull in Inside  pass"_s), qPrintable(run.out));
    // The table puts the two blocks under one another and names the first byte apart.
    QVERIFY2(run.out.contains(u"    host sent:  02 52 53 03 02\n    recording:  02 41 50 03 12\n"_s), qPrintable(run.out));
    QVERIFY2(run.out.contains(u"first difference at byte 2 (the command text, its byte 1): 52 where the recording has 41"_s),
             qPrintable(run.out));
}

void TestReplayRun::replayEndedEarlyIsSaid()
{
    // The sequence without its last step keeps to the recording as far as it
    // goes: it passes, and says that the recording went on; asked to, it fails.
    QByteArray yaml = roads("/dev/null", "Status Check\n    expect: {response: DA}");
    yaml.truncate(yaml.indexOf("  - command: Reset\n    simulate: {fault: hangup"));
    const QString sequence = write(u"short.yaml"_s, yaml);
    const ProgramResult run = runTool({u"run"_s, u"--replay"_s, m_recorded, sequence});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(u"cardtool run: unit: the run ended before the recording did"_s), qPrintable(run.err));

    const ProgramResult strict = runTool({u"run"_s, u"--replay"_s, m_recorded, u"--replay-to-end"_s, sequence});
    QCOMPARE(strict.exitCode, 1);
    QVERIFY2(strict.out.contains(u"replay to its end"_s), qPrintable(strict.out));

    // The whole sequence plays the recording to its end: nothing said.
    const QString whole = write(u"whole.yaml"_s, roads("/dev/null", "Status Check\n    expect: {response: DA}"));
    const ProgramResult full = runTool({u"run"_s, u"--replay"_s, m_recorded, u"--replay-to-end"_s, whole});
    QVERIFY2(full.exitCode == 0, qPrintable(full.out + full.err));
    QVERIFY2(!full.err.contains(u"ended before the recording"_s), qPrintable(full.err));
}

QTEST_GUILESS_MAIN(TestReplayRun)
#include "tst_replay_run.moc"
