// The replay of a recorded session as the unit, without a line: the answer
// after the recorded gap, blocks of the unit's own at their time, matching by
// role, the divergence and what follows it, a lost port, the end of the
// recording, answers by command, and a trace that ends in a fault.

#include "monitor/eventrecord.h"
#include "monitor/tracefile.h"
#include "sim/replaypeer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using D = TraceRecord::Direction;

TraceRecord rec(D direction, qint64 timeMs, const QByteArray &hex, const QByteArray &note = QByteArray())
{
    TraceRecord r;
    r.direction = direction;
    r.timeMs = timeMs;
    r.bytes = QByteArray::fromHex(hex);
    r.note = note;
    return r;
}
TraceRecord sent(qint64 t, const QByteArray &hex) { return rec(D::Sent, t, hex); }
TraceRecord received(qint64 t, const QByteArray &hex) { return rec(D::Received, t, hex); }

// One character a millisecond keeps the sums plain.
ReplayOptions options(ReplayOptions::AfterDivergence after = ReplayOptions::AfterDivergence::Silence,
                      ReplayOptions::Match match = ReplayOptions::Match::Exact)
{
    ReplayOptions o;
    o.characterTimeUs = 1000;
    o.hostQuietMs = 80;
    o.afterDivergence = after;
    o.match = match;
    return o;
}

QByteArray bytesOf(const QList<UnitSend> &sends)
{
    QByteArray all;
    for (const UnitSend &send : sends)
        all += send.block.toHex();
    return all;
}

// Status Check ("AP", answered "DA" S22HC000) then Read ("CRC", answered "DR" 1).
const QByteArray apFrame = "0241500312";
const QByteArray crcFrame = "024352430351";
QList<TraceRecord> twoCommands()
{
    return {sent(0, "05"),       received(90, "06"),      sent(100, apFrame),       received(200, "06"),
            sent(210, "04"),     received(300, "0605"),   sent(301, "06"),          received(420, "024441533232484330303003"),
            sent(421, "06"),     received(510, "04"),     sent(511, "06"),
            sent(1000, "05"),    received(1090, "06"),    sent(1100, crcFrame),     received(1200, "06")};
}

// A run's step marker, its title and problems with the words of a loss in them.
TraceRecord stepMarker(qint64 t, StepMarker::Phase phase, const QString &title)
{
    StepMarker step;
    step.phase = phase;
    step.title = title;
    step.ordinal = 1;
    if (phase == StepMarker::Phase::End) {
        step.result = QStringLiteral("fail");
        step.outcome = QStringLiteral("lost");
        step.problems << QStringLiteral("the unit was lost: Lost /dev/x: the device hung up");
    }
    TraceRecord r = rec(D::Step, t, "");
    r.step = std::make_shared<const StepMarker>(step);
    return r;
}

// twoCommands with a run's markers around each step and one between a host
// block and its answer, at times of their own.
QList<TraceRecord> twoCommandsMarked()
{
    using P = StepMarker::Phase;
    QList<TraceRecord> records = twoCommands();
    records.insert(11, stepMarker(990, P::Start, QStringLiteral("2 Lost card")));
    records.insert(11, stepMarker(700, P::End, QStringLiteral("1 Status Check")));
    records.insert(1, stepMarker(50, P::End, QStringLiteral("1 Status Check")));
    records.insert(0, stepMarker(0, P::Start, QStringLiteral("1 Status Check")));
    records.append(stepMarker(1300, P::End, QStringLiteral("2 Lost card")));
    return records;
}

} // namespace

class TestReplayPeer : public QObject {
    Q_OBJECT

private slots:
    void answersAfterTheRecordedGap();
    void unitBlockOfItsOwnComesAtItsTime();
    void recordingThatBeginsWithTheUnit();
    void matching_data();
    void matching();
    void afterDivergence_data();
    void afterDivergence();
    void unitBlockFirstIsADivergence();
    void lostPortIsAHangUp();
    void unitLostWhileIdleIsAHangUp();
    void endOfTheRecording();
    void byCommandAnswersInRecordingOrder();
    void traceWithAFaultEndsTheReplay();
    void stepMarkersChangeNothing_data();
    void stepMarkersChangeNothing();
    void manyUnitBlocksOfItsOwn_data();
    void manyUnitBlocksOfItsOwn();
    void hugeGapsAreClamped_data();
    void hugeGapsAreClamped();
};

void TestReplayPeer::answersAfterTheRecordedGap()
{
    ReplayPeer peer(RecordListSource::opener(twoCommands()), options());
    // ENQ ends at 1, ACK begins at 90 - 80 - 1 = 9: 8 ms.
    QList<UnitSend> answer = peer.blockReceived(QByteArray::fromHex("05"), 50);
    QCOMPARE(bytesOf(answer), QByteArray("06"));
    QCOMPARE(answer.first().afterMs, 8);
    peer.sendsDone(60);
    // The frame (5 characters) ends at 105, ACK begins at 119: 14 ms.
    answer = peer.blockReceived(QByteArray::fromHex(apFrame), 70);
    QCOMPARE(bytesOf(answer), QByteArray("06"));
    QCOMPARE(answer.first().afterMs, 14);
    peer.sendsDone(90);
    answer = peer.blockReceived(QByteArray::fromHex("04"), 100);
    QCOMPARE(bytesOf(answer), QByteArray("0605"));
    QCOMPARE(answer.first().afterMs, 7); // 211 .. 300 - 80 - 2
    QVERIFY(!peer.divergence());
}

void TestReplayPeer::unitBlockOfItsOwnComesAtItsTime()
{
    // After the unit's EOT is acknowledged, the unit's ACK and, 500 ms later,
    // an ENQ of its own (a card inserted).
    const QList<TraceRecord> records = {sent(0, "04"), received(90, "06"), received(671, "05"), sent(680, "06")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("04"), 1000)), QByteArray("06"));
    QCOMPARE(peer.wakeAtMs(), -1);
    peer.sendsDone(1010); // the ACK is out
    // ACK ended at 90 - 80 = 10, ENQ began at 671 - 80 - 1 = 590: 580 ms.
    QCOMPARE(peer.wakeAtMs(), 1590);
    // The line looks in at every turn, and says its (empty) sends are done:
    // the time stays.
    QVERIFY(peer.timePassed(1200, true).isEmpty());
    peer.sendsDone(1200);
    QCOMPARE(peer.wakeAtMs(), 1590);
    QVERIFY(peer.timePassed(1589, true).isEmpty());
    QCOMPARE(bytesOf(peer.timePassed(1590, true)), QByteArray("05"));
    peer.sendsDone(1591);
    QCOMPARE(peer.wakeAtMs(), -1); // the host's turn
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("06"), 1700)), QByteArray());
    QVERIFY(peer.playedToEnd());
    QVERIFY(!peer.divergence());
}

void TestReplayPeer::recordingThatBeginsWithTheUnit()
{
    // A card announced before the host's first block: as soon as a host listens.
    const QList<TraceRecord> records = {received(500, "05"), sent(510, "06"), received(600, "0244480303")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QCOMPARE(peer.wakeAtMs(), 0);
    QCOMPARE(bytesOf(peer.timePassed(40, true)), QByteArray("05"));
    peer.sendsDone(41);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("06"), 60)), QByteArray("0244480303"));
    QVERIFY(!peer.divergence());
}

void TestReplayPeer::matching_data()
{
    QTest::addColumn<QByteArray>("recorded");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("byRole");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same bytes") << QByteArray("06") << QByteArray("06") << false << true;
    QTest::newRow("ACK CR for ACK, exact") << QByteArray("06") << QByteArray("060d") << false << false;
    QTest::newRow("ACK CR for ACK, by role") << QByteArray("06") << QByteArray("060d") << true << true;
    QTest::newRow("NAK for ACK, by role") << QByteArray("06") << QByteArray("15") << true << false;
    QTest::newRow("frame with a 2-digit BCC, exact") << apFrame << QByteArray("0241500331320d") << false << false;
    QTest::newRow("frame with a 2-digit BCC, by role") << apFrame << QByteArray("0241500331320d") << true << true;
    QTest::newRow("other command, by role") << apFrame << crcFrame << true << false;
}

void TestReplayPeer::matching()
{
    QFETCH(QByteArray, recorded);
    QFETCH(QByteArray, sent);
    QFETCH(bool, byRole);
    QFETCH(bool, matches);
    const QList<TraceRecord> records = {::sent(0, recorded), received(100, "06")};
    ReplayPeer peer(RecordListSource::opener(records),
                    options(ReplayOptions::AfterDivergence::Silence,
                            byRole ? ReplayOptions::Match::Role : ReplayOptions::Match::Exact));
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex(sent), 10)), matches ? QByteArray("06") : QByteArray());
    QCOMPARE(bool(peer.divergence()), !matches);
}

void TestReplayPeer::afterDivergence_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<QByteArray>("answerToTheFrame");
    QTest::addColumn<QByteArray>("answerToTheNextEnq");

    QTest::newRow("silence") << "silence" << QByteArray() << QByteArray();
    QTest::newRow("nak") << "nak" << QByteArray("15") << QByteArray("15");
    // Read is in the recording (its second command): its recorded ACK.
    QTest::newRow("by command") << "by-command" << QByteArray("06") << QByteArray("06");
}

void TestReplayPeer::afterDivergence()
{
    QFETCH(QString, after);
    QFETCH(QByteArray, answerToTheFrame);
    QFETCH(QByteArray, answerToTheNextEnq);
    ReplayOptions::AfterDivergence mode;
    QVERIFY(ReplayOptions::parseAfterDivergence(after, &mode));
    ReplayPeer peer(RecordListSource::opener(twoCommands()), options(mode));
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    // The host sends Read where the recording has Status Check.
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex(crcFrame), 30)), answerToTheFrame);
    const std::optional<ReplayDivergence> divergence = peer.divergence();
    QVERIFY(divergence);
    QCOMPARE(divergence->blockNumber, 3);
    QCOMPARE(divergence->traceLine, 4); // after a header line
    QCOMPARE(divergence->describe(), QStringLiteral("divergence at block 3 (trace line 4): the host sent "
                                                    "02 43 52 43 03 51 where the recording has the host's "
                                                    "02 41 50 03 12"));
    const QStringList notes = peer.takeNotes();
    QCOMPARE(notes.size() >= 1, true);
    QVERIFY2(notes.first().startsWith(QStringLiteral("replay: divergence at block 3")), qPrintable(notes.first()));
    peer.sendsDone(40);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 50)), answerToTheNextEnq);
    // The first divergence stays the one reported.
    QCOMPARE(peer.divergence()->blockNumber, 3);
}

void TestReplayPeer::unitBlockFirstIsADivergence()
{
    // The unit announced a card before the host's next command.
    const QList<TraceRecord> records = {sent(0, "06"), received(90, "06"), received(700, "05"), sent(710, "06")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("06"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 30)), QByteArray());
    QCOMPARE(peer.divergence()->describe(), QStringLiteral("divergence at block 3 (trace line 4): the host sent 05 "
                                                           "where the recording has the unit's 05"));
    QVERIFY(peer.timePassed(100000, true).isEmpty()); // silent from here on
}

void TestReplayPeer::lostPortIsAHangUp()
{
    const QList<TraceRecord> records = {
        sent(0, "05"), received(90, "06"), sent(100, apFrame),
        rec(D::Verdict, 150, "", "message line: Status : Communication error.  Lost /dev/x: the device hung up"),
        rec(D::Verdict, 160, "", "no answer in 1000 ms"), // verdicts of the host alone are passed over
        sent(3000, "05"), received(3090, "06")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    const QList<UnitSend> hangUp = peer.blockReceived(QByteArray::fromHex(apFrame), 30);
    QCOMPARE(hangUp.size(), 1);
    QVERIFY(hangUp.first().hangUp);
    QVERIFY(hangUp.first().reopen);
    peer.lineLost();
    // The host opens the port again and goes on as recorded.
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 5000)), QByteArray("06"));
    QVERIFY(!peer.divergence());
    QVERIFY(peer.playedToEnd());
}

// The loss of a unit while nothing ran, recorded as the port session records
// it (its one record, written to the file and read back): played as the
// hang-up it was, at its time, not passed over as a verdict of the host.
void TestReplayPeer::unitLostWhileIdleIsAHangUp()
{
    LineEvent loss;
    loss.kind = LineEvent::Kind::Verdict;
    loss.outcome = LineEvent::Outcome::PortLost;
    loss.timeMs = 1500;
    loss.loss = {QStringLiteral("/dev/x"), QStringLiteral("the device hung up")};
    TraceRecord lost;
    QString whatIsWrong;
    QVERIFY2(ParseTraceJsonLine(TraceJsonLine(RecordOfEvent(loss, FramingSettings(), BlockClock())), &lost,
                                &whatIsWrong),
             qPrintable(whatIsWrong));
    const QList<TraceRecord> records = {sent(0, "05"),   received(90, "06"), sent(100, apFrame), received(200, "06"),
                                        sent(210, "04"), received(300, "06"), lost,
                                        sent(3000, "05"), received(3090, "06")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex(apFrame), 120)), QByteArray("06"));
    peer.sendsDone(130);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("04"), 240)), QByteArray("06"));
    peer.sendsDone(250);
    // Quiet until the loss; then the line hangs up.
    QVERIFY(peer.timePassed(1000, true).isEmpty());
    const QList<UnitSend> hangUp = peer.timePassed(1600, true);
    QCOMPARE(hangUp.size(), 1);
    QVERIFY(hangUp.first().hangUp);
    peer.lineLost();
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 5000)), QByteArray("06"));
    QVERIFY(!peer.divergence());
    QVERIFY(peer.playedToEnd());
}

void TestReplayPeer::endOfTheRecording()
{
    const QList<TraceRecord> records = {sent(0, "05"), received(90, "06")};
    ReplayPeer peer(RecordListSource::opener(records), options());
    QVERIFY(!peer.playedToEnd());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    QVERIFY(peer.playedToEnd());
    peer.sendsDone(20);
    QVERIFY(peer.takeNotes().contains(QStringLiteral("replay: the recording is played to its end (2 blocks)")));
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 30)), QByteArray());
    QCOMPARE(peer.divergence()->describe(),
             QStringLiteral("divergence at block 3: the host sent 05 after the end of the recording"));
}

void TestReplayPeer::byCommandAnswersInRecordingOrder()
{
    // Read twice, with different data; then Status Check.
    const QList<TraceRecord> records = {
        sent(0, "05"),       received(90, "06"),   sent(100, crcFrame), received(200, "06"),
        sent(210, "04"),     received(300, "0605"), sent(301, "06"),    received(400, "0244523103"),
        sent(401, "06"),     received(490, "04"),  sent(491, "06"),
        sent(1000, "05"),    received(1090, "06"), sent(1100, crcFrame), received(1200, "06"),
        sent(1210, "04"),    received(1300, "0605"), sent(1301, "06"), received(1400, "0244523203"),
        sent(1401, "06"),    received(1490, "04"), sent(1491, "06"),
        sent(2000, "05"),    received(2090, "06"), sent(2100, apFrame), received(2200, "06"),
        sent(2210, "04"),    received(2300, "06")};
    ReplayOptions o = options();
    o.byCommand = true;
    ReplayPeer peer(RecordListSource::opener(records), o);
    qint64 now = 0;
    auto host = [&](const QByteArray &hex) {
        now += 100;
        const QByteArray answer = bytesOf(peer.blockReceived(QByteArray::fromHex(hex), now));
        peer.sendsDone(now + 10);
        return answer;
    };
    // Status Check first, though it was recorded last.
    QCOMPARE(host("05"), QByteArray("06"));
    QCOMPARE(host(apFrame), QByteArray("06"));
    QCOMPARE(host("04"), QByteArray("06"));
    // Then Read three times: the first recorded answer, the second, the first again.
    for (const QByteArray &data : {QByteArray("0244523103"), QByteArray("0244523203"), QByteArray("0244523103")}) {
        QCOMPARE(host("05"), QByteArray("06"));
        QCOMPARE(host(crcFrame), QByteArray("06"));
        QCOMPARE(host("04"), QByteArray("0605"));
        QCOMPARE(host("06"), data);
        QCOMPARE(host("06"), QByteArray("04"));
        QCOMPARE(host("06"), QByteArray());
    }
    QVERIFY(!peer.divergence());
    // A command that the recording does not have: NAK, and the divergence.
    QCOMPARE(host("05"), QByteArray("06"));
    QCOMPARE(host("0252530302"), QByteArray("15"));
    QVERIFY(peer.divergence());
    QCOMPARE(peer.divergence()->received, QByteArray::fromHex("0252530302"));
}

void TestReplayPeer::traceWithAFaultEndsTheReplay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.jsonl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":\"cardtool-trace\",\"version\":1}\n"
               "{\"time\":0,\"direction\":\"sent\",\"bytes\":\"05\"}\n"
               "{\"time\":90,\"direction\":\"received\",\"bytes\":\"06\"}\n"
               "{\"time\":100,\"direction\":\"sent\",\"by");
    file.close();
    ReplayPeer peer(TraceFileSource::opener(path), options());
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    QVERIFY(!peer.playedToEnd());
    QVERIFY2(peer.sourceError().startsWith(path + QStringLiteral(":4: cut off")), qPrintable(peer.sourceError()));
    // Nothing more to play; the host's next block has no place in it.
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex(apFrame), 20)), QByteArray());

    // A file that is not there: the replay is silent, and says why.
    ReplayPeer missing(TraceFileSource::opener(dir.filePath(QStringLiteral("absent.jsonl"))), options());
    QVERIFY(missing.sourceError().contains(QStringLiteral("cannot be read")));
    QVERIFY(missing.blockReceived(QByteArray::fromHex("05"), 10).isEmpty());
}

void TestReplayPeer::stepMarkersChangeNothing_data()
{
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("in order") << false;
    QTest::newRow("by command") << true;
}

void TestReplayPeer::stepMarkersChangeNothing()
{
    QFETCH(bool, byCommand);
    // The host's side of twoCommands; what the replay answers, and after how long.
    auto play = [byCommand](const QList<TraceRecord> &records) {
        ReplayOptions o = options();
        o.byCommand = byCommand;
        ReplayPeer peer(RecordListSource::opener(records), o);
        QStringList answers;
        qint64 now = 0;
        for (const QByteArray &hex : {QByteArray("05"), apFrame, QByteArray("04"), QByteArray("06"), QByteArray("06"),
                                      QByteArray("06"), QByteArray("05"), crcFrame}) {
            now += 100;
            for (const UnitSend &send : peer.blockReceived(QByteArray::fromHex(hex), now))
                answers << QStringLiteral("%1 after %2%3")
                               .arg(QString::fromLatin1(send.block.toHex()))
                               .arg(send.afterMs)
                               .arg(send.hangUp ? QStringLiteral(" hang-up") : QString());
            peer.sendsDone(now + 10);
        }
        answers << (peer.divergence() ? peer.divergence()->describe() : QStringLiteral("no divergence"));
        return answers;
    };
    const QStringList plain = play(twoCommands());
    QCOMPARE(plain.last(), QStringLiteral("no divergence"));
    QCOMPARE(plain.size(), 8);
    QCOMPARE(play(twoCommandsMarked()), plain);
}

void TestReplayPeer::manyUnitBlocksOfItsOwn_data()
{
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("in order") << false;
    QTest::newRow("by command") << true;
}

void TestReplayPeer::manyUnitBlocksOfItsOwn()
{
    // A unit that speaks on its own, block after block: each block played
    // must be the one recorded, also once the storage of the blocks played
    // before is given back (the address sanitizer sees any use of it).
    QFETCH(bool, byCommand);
    QList<TraceRecord> records = {sent(0, "05"), received(90, "06"), sent(100, apFrame)};
    constexpr int count = 60;
    for (int i = 0; i < count; ++i)
        records << received(200 + 100 * i, QByteArray::number(i, 16).rightJustified(2, '0') + "0d");
    ReplayOptions o = options();
    o.byCommand = byCommand;
    ReplayPeer peer(RecordListSource::opener(records), o);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    qint64 now = 30;
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex(apFrame), now)), QByteArray("000d"));
    for (int i = 1; i < count; ++i) {
        peer.sendsDone(now);
        QVERIFY2(peer.wakeAtMs() >= 0, qPrintable(QStringLiteral("block %1 is due").arg(i)));
        now = peer.wakeAtMs();
        const QList<UnitSend> sends = peer.timePassed(now, true);
        QCOMPARE(bytesOf(sends), QByteArray::number(i, 16).rightJustified(2, '0') + "0d");
        QVERIFY(!sends.first().hangUp);
    }
    QVERIFY(!peer.divergence());
}

void TestReplayPeer::hugeGapsAreClamped_data()
{
    // A gap just inside what a trace's times accept, before the unit's own
    // block (the time to wait for) and before an answer (its delay).
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<qint64>("gapMs");
    QTest::newRow("in order, 2^44 ms") << false << qint64(18446744073709);
    QTest::newRow("in order, 2^53 ms") << false << (qint64(1) << 53);
    QTest::newRow("by command, 2^44 ms") << true << qint64(18446744073709);
    QTest::newRow("by command, 2^53 ms") << true << (qint64(1) << 53);
}

void TestReplayPeer::hugeGapsAreClamped()
{
    QFETCH(bool, byCommand);
    QFETCH(qint64, gapMs);
    const QList<TraceRecord> records = {sent(0, "05"), received(90, "06"), sent(100, apFrame),
                                        received(gapMs, "06"), received(gapMs * 2 > 0 ? gapMs * 2 : gapMs, "05")};
    ReplayOptions o = options();
    o.byCommand = byCommand;
    ReplayPeer peer(RecordListSource::opener(records), o);
    QCOMPARE(bytesOf(peer.blockReceived(QByteArray::fromHex("05"), 10)), QByteArray("06"));
    peer.sendsDone(20);
    const QList<UnitSend> answer = peer.blockReceived(QByteArray::fromHex(apFrame), 30);
    QCOMPARE(bytesOf(answer), QByteArray("06"));
    QVERIFY2(answer.first().afterMs >= 0 && answer.first().afterMs <= 600000,
             qPrintable(QString::number(answer.first().afterMs)));
    peer.sendsDone(40);
    // The unit's own block comes at most ten minutes later.
    QVERIFY2(peer.wakeAtMs() >= 40 && peer.wakeAtMs() <= 40 + 600000, qPrintable(QString::number(peer.wakeAtMs())));
    QCOMPARE(bytesOf(peer.timePassed(peer.wakeAtMs(), true)), QByteArray("05"));
}

QTEST_GUILESS_MAIN(TestReplayPeer)
#include "tst_replaypeer.moc"
