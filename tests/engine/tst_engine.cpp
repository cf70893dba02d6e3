// The transaction engine against a scripted unit, in virtual time: the unit's
// answers go in; the monitor lines, the bytes sent, the outcome, the message
// line, beeps, boxes and flags come out.

#include "core/controlcharacters.h"
#include "core/messagetexts.h"
#include "tests/support/enginerig.h"

#include <QtTest>

#include <optional>

namespace {

// Each test builds an EngineRig, scripts it, runs it and compares the traces left in the rig and
// in engine.state. Blocks queued with unit.answer are given out in order as the host sends,
// unit.sendAt puts a block on the line at a set time, and pass.at runs a host action in the middle
// of a wait. SendProcess and ReceiveWait run such events from inside their own waits and return
// when finished; runUntilIdle then plays what is left. Expected times rest on two lengths: 80 ms
// of quiet end a block (CharWait), and an answer must begin within 1000 ms (ResponseWait).
const QByteArray ACK(1, ControlCharacter::ACK);
const QByteArray NAK(1, ControlCharacter::NAK);
const QByteArray CAN(1, ControlCharacter::CAN);
const QByteArray DLE(1, ControlCharacter::DLE);
const QByteArray ENQ(1, ControlCharacter::ENQ);
const QByteArray EOT(1, ControlCharacter::EOT);
const QByteArray CR("\r");

const QByteArray bccNote("   <BCC Error>");
// The two overflow texts belong to opposite directions. This one appears when the unit refuses the
// host's blocks three times; nakOverflowText appears when three frames from the unit fail the
// host's check.
const QString overflowText = QStringLiteral("Communication Data Error. Data send overflow.\r\n[NAK] Received");
const QString nakOverflowText = QStringLiteral("Communication Data Error\r\nNAK send overflow");

// A monitor line in HEX mode, written out here rather than by the monitor's
// own conversion, so that a fault there shows.
QByteArray hexLine(const QByteArray &prefix, const QByteArray &block)
{
    // Bytes are separated by blanks and written in capitals, while the prefix is left as it is:
    // rd(ENQ + EOT) gives "RD:05 04". An empty block gives the bare prefix.
    return prefix + block.toHex(' ').toUpper();
}

QByteArray sd(const QByteArray &block)
{
    return hexLine("SD:", block);
}

QByteArray rd(const QByteArray &block)
{
    return hexLine("RD:", block);
}

QString ok(const QString &status)
{
    // Prefix of a message line without an error. The rows build their expected lines from the bare
    // status text, which is also what they expect in StatusText.
    return QStringLiteral("Status : ") + status;
}

QString ok(const char *status)
{
    return ok(QString::fromLatin1(status));
}

QString failed(const QString &status)
{
    // Two blanks follow the full stop; the comparison is exact, so they matter.
    return QStringLiteral("Status : Communication error.  ") + status;
}

QString failed(const char *status)
{
    return failed(QString::fromLatin1(status));
}

QString warning(const QString &description)
{
    // The boxes are compared as one string each, with the title before the bar and the text after
    // it.
    return QStringLiteral("Warning|") + description;
}

// The command frame and the unit's data frames with the default framing, as
// bytes: STX, the text, ETX and the exclusive-or of the text and ETX.
QByteArray command()
{
    // The check byte by hand: 43 ^ 30 ^ 30 is 43, and with the ETX, 03, it becomes 40. The literal
    // is split because a hex escape takes in all hex digits that follow, so "\x02C00" would be
    // read as one single oversized character.
    return QByteArray("\x02" "C00" "\x03" "\x40");
}

QByteArray goodFrame(const QByteArray &code = "DR")
{
    // The check bytes below are worked out in advance for these two codes alone. A further code
    // needs its own byte here.
    Q_ASSERT(code == "DR" || code == "DH");
    // For DR: 44 ^ 52 is 16, "%B" makes it 71, the sixteen digits cancel out to 00, "?" gives 4E
    // and ETX 4D. DH differs from DR in one letter, 52 ^ 48 = 1A, and 4D ^ 1A = 57.
    const char check = code == "DR" ? '\x4D' : '\x57';
    return "\x02" + code + "%B4000123412341234?" + "\x03" + QByteArray(1, check);
}

QByteArray badFrame()
{
    QByteArray frame = goodFrame();
    // Changes the check byte alone, from 4D to 17. An exclusive-or with a value other than zero
    // cannot give the old byte back, so the frame is sure to fail, while its STX, text and ETX
    // stay well formed.
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

// Must match the text of the rig's line word for word, since the boxes are compared whole.
const QString portClosed = QStringLiteral("Cannot write to /dev/fake: the port is closed");

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void commandTransaction_data();
    void commandTransaction();
    void receiveHandler_data();
    void receiveHandler();
    void responseMessage_data();
    void responseMessage();

    void waitLength_data();
    void waitLength();
    void receiveWait_data();
    void receiveWait();
    void receiveWaitDiscardsEarlierBlock();
    void receiveWaitFailure();
    void receiveWaitSleepsToItsEnd_data();
    void receiveWaitSleepsToItsEnd();
    void blockInPieces_data();
    void blockInPieces();
    void otherEvents_data();
    void otherEvents();
    void handlerFailure_data();
    void handlerFailure();
    void frameCheckFailureLeavesSendingSet();
    void transactionDroppedWhileUnitBlockIsGathered();
    void secondTransactionIsDropped_data();
    void secondTransactionIsDropped();
    void lineEventsTellPhaseAttemptAndVerdict();
    void answerTimeout_data();
    void answerTimeout();
    void exchangeResults_data();
    void exchangeResults();
    void portOpenedClearsEveryGuard_data();
    void portOpenedClearsEveryGuard();
    void portCloseWhileGatheringAnswersNothing();
    void waitsNeverEndEarly_data();
    void waitsNeverEndEarly();
    void neverQuietUnitIsCutIntoTimedBlocks();
    void answerWaitGivesBackTimeTheHostWasHeldUp_data();
    void answerWaitGivesBackTimeTheHostWasHeldUp();
    void answerWaitHeldUpTwiceGetsItsLengthBackOnce_data();
    void answerWaitHeldUpTwiceGetsItsLengthBackOnce();
    void rawBlockRefusedInTheMiddleOfAnExchange_data();
    void rawBlockRefusedInTheMiddleOfAnExchange();
};

namespace {

// The engine's events, and the SD:/RD: lines that its block events stand for.
struct EventRecorder {
    explicit EventRecorder(Engine &engine)
    {
        // The lambda keeps a pointer to this recorder, and the connection has no receiver object
        // that would end it. The recorder must therefore stay where it is while the engine may
        // still emit; the tests declare it right after the rig and run the engine no more once it
        // is gone.
        QObject::connect(&engine, &Engine::lineEvent, [this](const LineEvent &event) { events << event; });
    }
    QByteArrayList blockLines() const
    {
        QByteArrayList lines;
        for (const LineEvent &event : events) {
            // Verdict events carry no block from the line, so they have no counterpart among the
            // SD: and RD: lines.
            if (event.kind != LineEvent::Kind::Verdict)
                lines << hexLine(event.kind == LineEvent::Kind::Sent ? "SD:" : "RD:", event.bytes);
        }
        return lines;
    }
    QList<LineEvent> events;
};

// Drops the monitor's notes, such as the one for a failed check byte, so that what remains can be
// compared one to one with EventRecorder::blockLines.
QByteArrayList blockLinesOf(const QByteArrayList &monitorLines)
{
    QByteArrayList lines;
    for (const QByteArray &line : monitorLines) {
        if (line.startsWith("SD:") || line.startsWith("RD:"))
            lines << line;
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------
// SendProcess with the unit's answers to each block, in order.

void TestEngine::commandTransaction_data()
{
    QTest::addColumn<bool>("dataExpected");    // before the command
    QTest::addColumn<QByteArrayList>("answers"); // "" is silence
    QTest::addColumn<int>("closePortAtMs");     // -1: never; 0: before the command
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QByteArrayList>("monitor");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("responseOK");
    QTest::addColumn<bool>("dataExpectedAfter");

    // The frame stands in most rows several times, once for each attempt, hence the short name.
    const QByteArray F = command();
    const QString good = QStringLiteral("Command and response OK");

    // Silence is not repeated: one ENQ goes out, the wait runs its length and the command fails.
    // Only NAK leads to another attempt.
    QTest::newRow("no answer")
        << false << QByteArrayList{} << -1 << QByteArrayList{ENQ} << QByteArrayList{sd(ENQ)}
        << QStringLiteral("No response") << QStringList{failed("No response")} << 1 << QStringList{} << false << false;
    QTest::newRow("ACK to ENQ, frame and EOT")
        << false << QByteArrayList{ACK, ACK, ACK} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    // A CR after the control character is accepted at all three steps, and the monitor still shows
    // it as received.
    QTest::newRow("ACK CR answers")
        << false << QByteArrayList{ACK + CR, ACK + CR, ACK + CR} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK + CR), sd(F), rd(ACK + CR), sd(EOT), rd(ACK + CR)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    // Three attempts in all, not one and three repeats. This failure differs from the others: its
    // message line has the prefix without "Communication error", it does not beep, and it opens a
    // box instead. ResponseOK is false all the same.
    QTest::newRow("NAK to every ENQ: overflow")
        << false << QByteArrayList{NAK, NAK, NAK} << -1 << QByteArrayList{ENQ, ENQ, ENQ}
        << QByteArrayList{sd(ENQ), rd(NAK), sd(ENQ), rd(NAK), sd(ENQ), rd(NAK)}
        << overflowText << QStringList{ok(overflowText)} << 0
        << QStringList{QStringLiteral("Communication Error|") + overflowText} << false << false;
    QTest::newRow("NAK CR to every ENQ: overflow")
        << false << QByteArrayList{NAK + CR, NAK + CR, NAK + CR} << -1 << QByteArrayList{ENQ, ENQ, ENQ}
        << QByteArrayList{sd(ENQ), rd(NAK + CR), sd(ENQ), rd(NAK + CR), sd(ENQ), rd(NAK + CR)}
        << overflowText << QStringList{ok(overflowText)} << 0
        << QStringList{QStringLiteral("Communication Error|") + overflowText} << false << false;
    // A NAK to the frame sends the host back to ENQ, not merely to the frame. Two refusals stay
    // below the limit of three, so the third round, answers five to seven, completes the command.
    QTest::newRow("NAK to the frame twice, then success")
        << false << QByteArrayList{ACK, NAK, ACK, NAK, ACK, ACK, ACK} << -1
        << QByteArrayList{ENQ, F, ENQ, F, ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(NAK), sd(ENQ), rd(ACK), sd(F), rd(NAK),
                          sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    // The same holds for the last step: the whole sequence ENQ, frame, EOT goes out again after a
    // NAK to the EOT.
    QTest::newRow("NAK to EOT repeats from ENQ")
        << false << QByteArrayList{ACK, ACK, NAK, ACK, ACK, ACK} << -1 << QByteArrayList{ENQ, F, EOT, ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(NAK),
                          sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    QTest::newRow("no answer to EOT")
        << false << QByteArrayList{ACK, ACK} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT)}
        << QStringLiteral("No response") << QStringList{failed("No response")} << 1 << QStringList{} << false << false;
    QTest::newRow("CAN to ENQ is not repeated")
        << false << QByteArrayList{CAN} << -1 << QByteArrayList{ENQ} << QByteArrayList{sd(ENQ), rd(CAN)}
        << QStringLiteral("[CAN] Received") << QStringList{failed("[CAN] Received")} << 1 << QStringList{} << false << false;
    // An expected data block makes the host lenient towards odd answers, as a later row shows, but
    // CAN still ends the command. DataExpected keeps the value it had before.
    QTest::newRow("CAN to the frame is refused while data is expected")
        << true << QByteArrayList{ACK, CAN} << -1 << QByteArrayList{ENQ, F} << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(CAN)}
        << QStringLiteral("[CAN] Received") << QStringList{failed("[CAN] Received")} << 1 << QStringList{} << false << true;
    QTest::newRow("CAN CR to the frame")
        << false << QByteArrayList{ACK, CAN + CR} << -1 << QByteArrayList{ENQ, F}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(CAN + CR)}
        << QStringLiteral("[CAN] Received") << QStringList{failed("[CAN] Received")} << 1 << QStringList{} << false << false;
    QTest::newRow("DLE to ENQ")
        << false << QByteArrayList{DLE} << -1 << QByteArrayList{ENQ} << QByteArrayList{sd(ENQ), rd(DLE)}
        << QStringLiteral("[DLE] Received") << QStringList{failed("[DLE] Received")} << 1 << QStringList{} << false << false;
    // The answer is neither NAK nor NAK CR, so it does not count as a request to repeat. The
    // status is still chosen by its first character, which gives "[NAK] Received".
    QTest::newRow("a longer answer that begins with NAK ends the attempts")
        << false << QByteArrayList{NAK + "X"} << -1 << QByteArrayList{ENQ} << QByteArrayList{sd(ENQ), rd(NAK + "X")}
        << QStringLiteral("[NAK] Received") << QStringList{failed("[NAK] Received")} << 1 << QStringList{} << false << false;
    // ACK ENQ as the answer to EOT announces data of the unit. The host confirms with an ACK and
    // sets DataExpected, which stays set here because the script sends no data.
    QTest::newRow("ACK ENQ to EOT: ACK back, data expected")
        << false << QByteArrayList{ACK, ACK, ACK + ENQ} << -1 << QByteArrayList{ENQ, F, EOT, ACK}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK + ENQ), sd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << true;
    QTest::newRow("ACK CR ENQ CR to EOT: ACK back, data expected")
        << false << QByteArrayList{ACK, ACK, ACK + CR + ENQ + CR} << -1 << QByteArrayList{ENQ, F, EOT, ACK}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK + CR + ENQ + CR), sd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << true;
    // The announcement counts only after EOT. At the two earlier steps the same block is taken as
    // a plain ACK: no ACK goes back and DataExpected stays false.
    QTest::newRow("ACK ENQ to ENQ and frame only lets it go on")
        << false << QByteArrayList{ACK + ENQ, ACK + ENQ, ACK} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK + ENQ), sd(F), rd(ACK + ENQ), sd(EOT), rd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    QTest::newRow("unexpected answer to ENQ is a failure")
        << false << QByteArrayList{ACK + "X"} << -1 << QByteArrayList{ENQ} << QByteArrayList{sd(ENQ), rd(ACK + "X")}
        << QStringLiteral("Unexpected response") << QStringList{failed("Unexpected response")} << 1 << QStringList{} << false
        << false;
    QTest::newRow("unexpected answer to the frame is a failure")
        << false << QByteArrayList{ACK, "?"} << -1 << QByteArrayList{ENQ, F}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd("?")}
        << QStringLiteral("Unexpected response") << QStringList{failed("Unexpected response")} << 1 << QStringList{} << false
        << false;
    // The same kind of answers that fail the command in the two rows before are passed over here,
    // the only difference being that DataExpected was set when the command began.
    QTest::newRow("any answer goes on while data is still expected")
        << true << QByteArrayList{ACK + "X", "?", ACK} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK + "X"), sd(F), rd("?"), sd(EOT), rd(ACK)}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << true;
    // After EOT the test of the answer is looser than before: a block that does not begin with a
    // refusing character counts as success.
    QTest::newRow("an odd answer to EOT follows the first character")
        << false << QByteArrayList{ACK, ACK, "Z"} << -1 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd("Z")}
        << good << QStringList{ok(good)} << 0 << QStringList{} << true << false;
    // SendProcess ends with the first ACK; the frame and the unit's EOT are handled afterwards as
    // events, each with its own message line. That is why "Read response" stands there twice, and
    // DataExpected is cleared again by the EOT.
    QTest::newRow("Read with its data frame")
        << false << QByteArrayList{ACK, ACK, ACK + ENQ, goodFrame(), EOT} << -1
        << QByteArrayList{ENQ, F, EOT, ACK, ACK, ACK}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK + ENQ), sd(ACK),
                          rd(goodFrame()), sd(ACK), rd(EOT), sd(ACK)}
        << QStringLiteral("Read response") << QStringList{ok(good), ok("Read response"), ok("Read response")} << 0
        << QStringList{} << true << false;
    // The monitor shows the ENQ although nothing went out, because its line is written before the
    // block is handed to the port. Status, beep and message come on top of the box.
    QTest::newRow("port closed before the command")
        << false << QByteArrayList{} << 0 << QByteArrayList{} << QByteArrayList{sd(ENQ)}
        << QStringLiteral("Send error") << QStringList{failed("Send error")} << 1 << QStringList{warning(portClosed)} << false
        << false;
    // At 40 ms the ACK is still being gathered, which takes 80 ms of quiet. It is therefore shown
    // in full, and the frame is the first block that the closed port refuses.
    QTest::newRow("port closed while the answer to ENQ is gathered")
        << false << QByteArrayList{ACK} << 40 << QByteArrayList{ENQ}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F)}
        << QStringLiteral("Send error") << QStringList{failed("Send error")} << 1 << QStringList{warning(portClosed)} << false
        << false;
    // At 200 ms the EOT is out, but its answer cannot be complete before 240 ms, three times the
    // 80 ms of quiet. The command has succeeded by then and DataExpected is set; the failing ACK
    // yields a box and cuts off the message line, so no messages are expected.
    QTest::newRow("port closed before the ACK for announced data")
        << false << QByteArrayList{ACK, ACK, ACK + ENQ} << 200 << QByteArrayList{ENQ, F, EOT}
        << QByteArrayList{sd(ENQ), rd(ACK), sd(F), rd(ACK), sd(EOT), rd(ACK + ENQ), sd(ACK)}
        << good << QStringList{} << 0 << QStringList{warning(portClosed)} << true << true;
}

void TestEngine::commandTransaction()
{
    QFETCH(bool, dataExpected);
    QFETCH(QByteArrayList, answers);
    QFETCH(int, closePortAtMs);

    EngineRig rig;
    EventRecorder recorder(rig.engine);
    rig.engine.state.DataExpected = dataExpected;
    rig.unit.answer(answers);
    if (closePortAtMs == 0)
        rig.line.setPortOpen(false);
    else if (closePortAtMs > 0)
        rig.pass.at(closePortAtMs, [&] { rig.line.setPortOpen(false); });

    rig.engine.SendProcess(command());
    QVERIFY(!rig.engine.state.Sending);
    QVERIFY(!rig.engine.isBusy());
    rig.pass.runUntilIdle(); // the unit's data, if it announced some

    const TransactionState &state = rig.engine.state;
    QTEST(rig.sent(), "sent");
    QTEST(rig.monitorLines(), "monitor");
    QTEST(MessageTexts::statusText(state.StatusText), "status");
    QTEST(QStringList(rig.window.messageLines), "messages");
    QTEST(rig.window.beeps, "beeps");
    QTEST(QStringList(rig.boxes()), "boxes");
    QTEST(state.ResponseOK, "responseOK");
    QTEST(state.DataExpected, "dataExpectedAfter");
    QVERIFY(!state.Sending);
    QCOMPARE(state.NakCount, quint8(0));
    QCOMPARE(rig.unit.pendingAnswers(), 0);
    // One event for every block line of the monitor, in the same order.
    QCOMPARE(recorder.blockLines(), blockLinesOf(rig.monitorLines()));
}

// ---------------------------------------------------------------------------
// Blocks that the unit sends with no command running, 300 ms apart: long enough
// for each to be gathered and answered, short enough for a repeat after NAK.

void TestEngine::receiveHandler_data()
{
    QTest::addColumn<quint8>("useStx");
    QTest::addColumn<QByteArrayList>("blocks"); // "" is a receive event with nothing to read
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QByteArrayList>("monitor");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("responseOK");
    QTest::addColumn<bool>("dataExpected");
    QTest::addColumn<bool>("dataReceived");

    const QByteArray G = goodFrame();
    const QByteArray B = badFrame();
    const QString good = QStringLiteral("Command and response OK");
    // A failed check never reads as a success on the message line.
    const QString unexpected = QStringLiteral("Unexpected response");
    const QString read = QStringLiteral("Read response");
    // The first reaction repeats the verdict the engine starts with: a failure.
    const QString startVerdict = failed(QString());

    // The ENQ sets DataExpected and already writes a message line, with the starting verdict and
    // its beep. The frame and the EOT then give one line each, and the EOT clears both data flags.
    QTest::newRow("ENQ, frame, EOT")
        << quint8(1) << QByteArrayList{ENQ, G, EOT} << QByteArrayList{ACK, ACK, ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(G), sd(ACK), rd(EOT), sd(ACK)}
        << read << QStringList{startVerdict, ok(read), ok(read)} << 1 << true << false << false;
    QTest::newRow("card holding event")
        << quint8(1) << QByteArrayList{ENQ, goodFrame("DH"), EOT} << QByteArrayList{ACK, ACK, ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(goodFrame("DH")), sd(ACK), rd(EOT), sd(ACK)}
        << QStringLiteral("Card holding event response")
        << QStringList{startVerdict, ok("Card holding event response"), ok("Card holding event response")} << 1
        << true << false << false;
    QTest::newRow("EOT without data: NAK")
        << quint8(1) << QByteArrayList{EOT} << QByteArrayList{NAK} << QByteArrayList{rd(EOT), sd(NAK)}
        << QString() << QStringList{startVerdict} << 1 << false << false << false;
    // An EOT is accepted only after a frame has been received. The ENQ alone is not enough, so the
    // host refuses.
    QTest::newRow("ENQ then EOT without a frame: NAK")
        << quint8(1) << QByteArrayList{ENQ, EOT} << QByteArrayList{ACK, NAK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(EOT), sd(NAK)}
        << QString() << QStringList{startVerdict, startVerdict} << 2 << false << false << false;
    // The frame is checked and confirmed even though no ENQ came before it. The EOT is refused
    // because the exchange was never announced, yet the good verdict of the frame stays.
    QTest::newRow("frame without ENQ: checked, but EOT gets NAK")
        << quint8(1) << QByteArrayList{G, EOT} << QByteArrayList{ACK, NAK}
        << QByteArrayList{rd(G), sd(ACK), rd(EOT), sd(NAK)}
        << read << QStringList{ok(read), ok(read)} << 0 << true << false << false;
    // CAN gets no answer from the host and does not discard the frame received before it. The
    // final EOT is therefore still confirmed.
    QTest::newRow("ENQ, frame, CAN, ENQ, EOT: ACK")
        << quint8(1) << QByteArrayList{ENQ, G, CAN, ENQ, EOT} << QByteArrayList{ACK, ACK, ACK, ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(G), sd(ACK), rd(CAN), rd(ENQ), sd(ACK), rd(EOT), sd(ACK)}
        << read << QStringList{startVerdict, ok(read), ok(read), ok(read), ok(read)} << 1 << true << false
        << false;
    // A NAK clears DataExpected but leaves DataReceived set, and the host sends nothing back.
    QTest::newRow("frame then NAK leaves the frame received")
        << quint8(1) << QByteArrayList{ENQ, G, NAK} << QByteArrayList{ACK, ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(G), sd(ACK), rd(NAK)}
        << read << QStringList{startVerdict, ok(read), ok(read)} << 1 << true << false << true;
    // The first two failures ask for a repeat with NAK, the third gives up with CAN. There is a
    // single message line for all three frames, because the repeats are awaited inside the
    // handling of the first one.
    QTest::newRow("three bad frames: NAK, NAK, CAN")
        << quint8(1) << QByteArrayList{ENQ, B, B, B} << QByteArrayList{ACK, NAK, NAK, CAN}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(B), bccNote, sd(NAK), rd(B), bccNote, sd(NAK), rd(B), bccNote,
                          sd(CAN)}
        << nakOverflowText << QStringList{startVerdict, failed(nakOverflowText)} << 2 << false << true << true;
    QTest::newRow("bad then good")
        << quint8(1) << QByteArrayList{ENQ, B, G} << QByteArrayList{ACK, NAK, ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(B), bccNote, sd(NAK), rd(G), sd(ACK)}
        << read << QStringList{startVerdict, ok(read)} << 1 << true << true << true;
    // After its NAK the host waits for the repeat like for an answer to a command. When that wait
    // runs out the status is "No response", and both data flags stay set.
    QTest::newRow("bad then silence")
        << quint8(1) << QByteArrayList{ENQ, B} << QByteArrayList{ACK, NAK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(B), bccNote, sd(NAK)}
        << QStringLiteral("No response") << QStringList{startVerdict, failed("No response")} << 2 << false << true << true;
    QTest::newRow("bad then a lone NAK")
        << quint8(1) << QByteArrayList{ENQ, B, NAK} << QByteArrayList{ACK, NAK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(B), bccNote, sd(NAK), rd(NAK)}
        << QStringLiteral("[NAK] Received") << QStringList{startVerdict, failed("[NAK] Received")} << 2 << false << true << true;
    // A missing STX is treated differently from a wrong check byte: no repeat is asked for, no
    // note appears in the monitor, and the frame simply fails.
    QTest::newRow("a frame without STX: nothing sent")
        << quint8(1) << QByteArrayList{"DR1234"} << QByteArrayList{} << QByteArrayList{rd("DR1234")}
        << unexpected << QStringList{failed(unexpected)} << 1 << false << false << false;
    QTest::newRow("a lone DLE fails the STX check")
        << quint8(1) << QByteArrayList{DLE} << QByteArrayList{} << QByteArrayList{rd(DLE)}
        << unexpected << QStringList{failed(unexpected)} << 1 << false << false << false;
    // Outside a command the ENQ in this block announces nothing. The host sends no ACK and does
    // not set DataExpected, unlike after its own EOT.
    QTest::newRow("ACK ENQ outside a transaction is taken as ACK")
        << quint8(1) << QByteArrayList{ACK + ENQ} << QByteArrayList{} << QByteArrayList{rd(ACK + ENQ)}
        << QString() << QStringList{startVerdict} << 1 << false << false << false;
    QTest::newRow("NAK clears DataExpected")
        << quint8(1) << QByteArrayList{ENQ, NAK} << QByteArrayList{ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd(NAK)}
        << QString() << QStringList{startVerdict, startVerdict} << 2 << false << false << false;
    QTest::newRow("an empty receive event clears DataExpected")
        << quint8(1) << QByteArrayList{ENQ, ""} << QByteArrayList{ACK}
        << QByteArrayList{rd(ENQ), sd(ACK), rd("")}
        << QString() << QStringList{startVerdict, startVerdict} << 2 << false << false << false;

    // Frames without STX, built and checked under the same option.
    const QByteArray plainBad = badFrame().mid(1);
    // Dropping the STX leaves the check byte as wrong as before, since STX is not part of the sum.
    // Without the STX option the host writes the note but sends no NAK, so there is no repeat to
    // wait for.
    QTest::newRow("without STX a bad frame gets the note only")
        << quint8(0) << QByteArrayList{plainBad} << QByteArrayList{} << QByteArrayList{rd(plainBad), bccNote}
        << unexpected << QStringList{failed(unexpected)} << 1 << false << false << false;
}

void TestEngine::receiveHandler()
{
    QFETCH(quint8, useStx);
    QFETCH(QByteArrayList, blocks);

    EngineRig rig;
    FramingSettings framing;
    framing.UseSTX = useStx;
    rig.engine.setFraming(framing);
    qint64 time = 0;
    for (const QByteArray &block : blocks) {
        rig.unit.sendAt(time, {ScriptedUnit::Piece{0, block}});
        time += 300;
    }
    rig.pass.runUntilIdle();

    const TransactionState &state = rig.engine.state;
    QTEST(rig.sent(), "sent");
    QTEST(rig.monitorLines(), "monitor");
    QTEST(MessageTexts::statusText(state.StatusText), "status");
    QTEST(QStringList(rig.window.messageLines), "messages");
    QTEST(rig.window.beeps, "beeps");
    QTEST(state.ResponseOK, "responseOK");
    QTEST(state.DataExpected, "dataExpected");
    QTEST(state.DataReceived, "dataReceived");
    QVERIFY(rig.reporter.boxes.isEmpty());
    QVERIFY(!state.Sending);
    QCOMPARE(state.NakCount, quint8(0));
    QCOMPARE(rig.line.RThreshold(), qint16(1));
}

// ---------------------------------------------------------------------------

void TestEngine::responseMessage_data()
{
    QTest::addColumn<bool>("responseOK");
    QTest::addColumn<QByteArray>("responseData");
    QTest::addColumn<int>("statusBefore"); // the outcome whose text StatusText holds
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("beeps");

    const QString good = QStringLiteral("Command and response OK");
    const QByteArray stx("\x02");
    const int okBefore = int(ExchangeResult::Outcome::Ok);
    const int noResponseBefore = int(ExchangeResult::Outcome::NoResponse);
    QTest::newRow("failure") << false << QByteArray(stx + "DR") << noResponseBefore << QStringLiteral("No response")
                             << failed("No response") << 1;
    QTest::newRow("ACK holds no code") << true << ACK << okBefore << good << ok(good) << 0;
    QTest::newRow("DR") << true << QByteArray(stx + "DR12\x03") << okBefore << QStringLiteral("Read response") << ok("Read response") << 0;
    QTest::newRow("DW") << true << QByteArray(stx + "DW") << okBefore << QStringLiteral("Write verify response")
                        << ok("Write verify response") << 0;
    QTest::newRow("DH") << true << QByteArray(stx + "DH") << okBefore << QStringLiteral("Card holding event response")
                        << ok("Card holding event response") << 0;
    QTest::newRow("DA") << true << QByteArray(stx + "DA") << okBefore << QStringLiteral("Unit status response")
                        << ok("Unit status response") << 0;
    QTest::newRow("DE") << true << QByteArray(stx + "DE") << okBefore << QStringLiteral("EEPROM Data response")
                        << ok("EEPROM Data response") << 0;
    QTest::newRow("lower case is no code") << true << QByteArray(stx + "dr") << okBefore << good << ok(good) << 0;
    QTest::newRow("read at the first STX") << true << QByteArray(stx + "XY" + stx + "DR") << okBefore << good
                                           << ok(good) << 0;
    QTest::newRow("first STX wins over a later one") << true << QByteArray("ab" + stx + "DW" + stx + "DR") << okBefore
                                                     << QStringLiteral("Write verify response") << ok("Write verify response") << 0;
    QTest::newRow("no STX: the first two characters") << true << QByteArray("DA1234") << okBefore
                                                      << QStringLiteral("Unit status response") << ok("Unit status response") << 0;
    QTest::newRow("ACK ENQ") << true << QByteArray(ACK + ENQ) << okBefore << good << ok(good) << 0;
    QTest::newRow("EOT alone") << true << EOT << okBefore << good << ok(good) << 0;
    QTest::newRow("one character after STX") << true << QByteArray(stx + "D") << okBefore << good << ok(good) << 0;
    QTest::newRow("STX last") << true << stx << okBefore << good << ok(good) << 0;
    QTest::newRow("empty") << true << QByteArray() << okBefore << good << ok(good) << 0;
}

void TestEngine::responseMessage()
{
    QFETCH(bool, responseOK);
    QFETCH(QByteArray, responseData);
    QFETCH(int, statusBefore);

    EngineRig rig;
    rig.engine.state.ResponseOK = responseOK;
    rig.engine.state.ResponseData = responseData;
    ExchangeResult before;
    before.outcome = ExchangeResult::Outcome(statusBefore);
    rig.engine.state.StatusText = StatusOf(before);
    rig.engine.ResponseMessage();
    // The verdict of the step carries the message line to the window's lines.
    ExchangeResult step;
    step.step = ExchangeResult::Step::UnitEot;
    rig.engine.finishStep(step);

    QTEST(MessageTexts::statusText(rig.engine.state.StatusText), "status");
    QCOMPARE(rig.window.messageLines.size(), 1);
    QTEST(rig.window.messageLines.constFirst(), "message");
    QTEST(rig.window.beeps, "beeps");
    QCOMPARE(rig.engine.state.ResponseOK, responseOK);
}

// ---------------------------------------------------------------------------
// The waits.

void TestEngine::waitLength_data()
{
    QTest::addColumn<int>("waitTime");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<bool>("eventRan"); // the one scheduled at 50 ms

    // Lengths of zero and below return at once, and the test also demands that not a single event
    // is run on the way.
    QTest::newRow("negative") << -5 << qint64(0) << false;
    QTest::newRow("zero") << 0 << qint64(0) << false;
    QTest::newRow("shorter than the event") << 30 << qint64(30) << false;
    QTest::newRow("events run during the wait") << 100 << qint64(100) << true;
    // The greatest value of the qint16 that Wait takes, so an end computed in 16 bits would
    // overflow here.
    QTest::newRow("longest length") << 32767 << qint64(32767) << true;
}

void TestEngine::waitLength()
{
    QFETCH(int, waitTime);

    EngineRig rig;
    bool ran = false;
    // Falls inside the wait of 100 ms but after the end of the one of 30 ms. It shows that a wait
    // lets scheduled events run and does not run ahead to later ones.
    rig.pass.at(50, [&] { ran = true; });
    rig.engine.Wait(qint16(waitTime));

    QTEST(rig.clock.nowMs(), "endMs");
    QTEST(ran, "eventRan");
    if (waitTime <= 0)
        QCOMPARE(rig.pass.passes(), 0);
}

void TestEngine::receiveWait_data()
{
    QTest::addColumn<qint16>("thresholdBefore");
    QTest::addColumn<int>("waitTime");
    QTest::addColumn<qint64>("firstMs"); // -1: the unit stays silent
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<qint64>("endMs");

    const QByteArray block = ACK + ENQ;
    // Silence costs the full length, and the result is empty. The two threshold columns check that
    // the wait works, and restores the old value, whether events were on or off before it.
    QTest::newRow("silence") << qint16(1) << 1000 << qint64(-1) << QByteArray() << qint64(1000);
    QTest::newRow("silence, events off on entry") << qint16(0) << 1000 << qint64(-1) << QByteArray() << qint64(1000);
    // The block ends CharWait after it arrived, and the wait with it.
    QTest::newRow("block ends the wait early") << qint16(1) << 1000 << qint64(10) << block << qint64(90);
    QTest::newRow("block, events off on entry") << qint16(0) << 1000 << qint64(10) << block << qint64(90);
    // The length limits when an answer may begin, not when it must be complete. The block starts
    // at 990 ms, inside the 1000, and the wait goes on until 990 + 80 = 1070 ms.
    QTest::newRow("block completed in the last pass") << qint16(1) << 1000 << qint64(990) << block << qint64(1070);
    // One millisecond late: the wait has ended at 1000 ms with nothing in hand, and the block is
    // not part of its result.
    QTest::newRow("block after the end") << qint16(1) << 1000 << qint64(1001) << QByteArray() << qint64(1000);
    QTest::newRow("length 0") << qint16(0) << 0 << qint64(-1) << QByteArray() << qint64(0);
}

void TestEngine::receiveWait()
{
    QFETCH(qint16, thresholdBefore);
    QFETCH(int, waitTime);
    QFETCH(qint64, firstMs);

    EngineRig rig;
    rig.line.setRThreshold(thresholdBefore);
    // Leftovers of an earlier block. They must be gone when the wait begins, or silence would be
    // reported as an answer.
    rig.engine.state.ReceiveBuffer = "old";
    rig.engine.state.ReceiveData = "old";
    if (firstMs >= 0)
        rig.unit.sendAt(firstMs, ScriptedUnit::says(ACK + ENQ, 0));
    qint16 thresholdDuring = -1;
    // Looks at the threshold in the middle of the wait. It must be 1 there even if it was 0 on
    // entry, since without receive events an answer would go unnoticed.
    rig.pass.at(1, [&] { thresholdDuring = rig.line.RThreshold(); });
    rig.engine.state.Sending = true; // as inside a transaction: gathering only

    const QByteArray result = rig.engine.ReceiveWait(qint16(waitTime));

    QTEST(result, "result");
    QTEST(rig.clock.nowMs(), "endMs");
    // The caller gets back the threshold it had, whatever the wait needed for itself.
    QCOMPARE(rig.line.RThreshold(), thresholdBefore);
    if (waitTime > 0)
        QCOMPARE(thresholdDuring, qint16(1));
    else
        QCOMPARE(rig.pass.passes(), 0);
    if (result.isEmpty())
        QCOMPARE(rig.engine.state.ReceiveData, QByteArray());
    QVERIFY(rig.reporter.boxes.isEmpty());
}

void TestEngine::receiveWaitDiscardsEarlierBlock()
{
    EngineRig rig;
    // With Sending set the handler gathers the block into ReceiveData and does not react to it, so
    // the ACK is left lying there.
    rig.engine.state.Sending = true;
    rig.unit.sendAt(0, ScriptedUnit::says(ACK, 0));
    rig.pass.runUntilIdle();
    QCOMPARE(rig.engine.state.ReceiveData, ACK);

    // The ACK was received before this wait began and is no answer to it. The call has to discard
    // it and report silence.
    QCOMPARE(rig.engine.ReceiveWait(200), QByteArray());
    QCOMPARE(rig.engine.state.ReceiveData, QByteArray());
    QCOMPARE(rig.engine.state.ReceiveBuffer, QByteArray());
    // The first block was complete at 80 ms, and the wait then takes its full 200 ms; the old
    // block does not shorten it.
    QCOMPARE(rig.clock.nowMs(), qint64(80 + 200));
}

void TestEngine::receiveWaitFailure()
{
    EngineRig rig;
    rig.line.setRThreshold(0);
    // Makes access to the named member of the line fail, here the property that the wait handles
    // first.
    rig.line.failing = {QStringLiteral("RThreshold")};
    rig.unit.sendAt(10, ScriptedUnit::says(ACK, 0));

    QCOMPARE(rig.engine.ReceiveWait(1000), QByteArray());
    QCOMPARE(rig.boxes(), QList<QString>{warning(rig.line.failureDescription)});
    // It ended at once and did not turn receive events on.
    QCOMPARE(rig.clock.nowMs(), qint64(0));
    // The failure has to be lifted before the test can read the property itself.
    rig.line.failing.clear();
    QCOMPARE(rig.line.RThreshold(), qint16(0));
}

// A wait that hears nothing sleeps to its end in one pass: it does not wake
// on its own in between (each wake costs CPU, and a run waits on many units
// at once). Something else that happens meanwhile takes one pass more.
void TestEngine::receiveWaitSleepsToItsEnd_data()
{
    QTest::addColumn<QList<int>>("happeningsMs");
    QTest::addColumn<int>("passes");
    QTest::newRow("silence") << QList<int>{} << 1;
    QTest::newRow("one other event") << QList<int>{300} << 2;
    QTest::newRow("two other events") << QList<int>{300, 700} << 3;
}

void TestEngine::receiveWaitSleepsToItsEnd()
{
    QFETCH(QList<int>, happeningsMs);
    EngineRig rig;
    for (int atMs : std::as_const(happeningsMs))
        rig.pass.at(atMs, [] {});
    rig.engine.state.Sending = true;

    QCOMPARE(rig.engine.ReceiveWait(1000), QByteArray());
    QCOMPARE(rig.clock.nowMs(), qint64(1000));
    QTEST(rig.pass.passes(), "passes");
}

// A block in pieces with gaps: it ends when no character has come for
// CharWait, and is answered then.
void TestEngine::blockInPieces_data()
{
    QTest::addColumn<QByteArrayList>("pieces"); // the first at 100 ms
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QByteArrayList>("monitor");
    QTest::addColumn<bool>("dataExpected");
    QTest::addColumn<qint64>("answeredMs"); // when the host sent its last answer

    // A block that begins with ENQ is treated as an announcement whatever follows it, so the
    // joined pair gets one ACK and leaves DataExpected set. Split into two blocks, the EOT is
    // judged on its own and refused.
    const QByteArrayList one{rd(ENQ + EOT), sd(ACK)};
    const QByteArrayList two{rd(ENQ), sd(ACK), rd(EOT), sd(NAK)};
    QTest::newRow("one piece") << QByteArrayList{ENQ + EOT} << 0 << one << true << qint64(100 + 80);
    QTest::newRow("gap 40 ms") << QByteArrayList{ENQ, EOT} << 40 << one << true << qint64(140 + 80);
    // The last character comes at 100 + 79 = 179 ms, when the quiet since the first is one
    // millisecond short of 80. The count then starts again and ends the block at 259 ms.
    QTest::newRow("gap just below CharWait") << QByteArrayList{ENQ, EOT} << 79 << one << true << qint64(179 + 80);
    // The first block ends at 180 ms and the EOT arrives at 181 ms, so it begins a new block. It
    // ends at 261 ms with a NAK, because no frame came between.
    QTest::newRow("gap just above CharWait") << QByteArrayList{ENQ, EOT} << 81 << two << false << qint64(181 + 80);
    QTest::newRow("gap 500 ms") << QByteArrayList{ENQ, EOT} << 500 << two << false << qint64(600 + 80);
    // Five pieces with four gaps of 70 ms: the last arrives at 100 + 280 = 380 ms. The block lasts
    // far longer than 80 ms in total, as only the quiet between characters is measured.
    QTest::newRow("many pieces below CharWait")
        << QByteArrayList{ENQ, "a", "b", "c", EOT} << 70 << QByteArrayList{rd(ENQ + "abc" + EOT), sd(ACK)} << true
        << qint64(380 + 80);
}

void TestEngine::blockInPieces()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, gapMs);

    EngineRig rig;
    ScriptedUnit::Answer answer;
    for (const QByteArray &piece : pieces)
        answer << ScriptedUnit::Piece{answer.isEmpty() ? 0 : gapMs, piece};
    rig.unit.sendAt(100, answer);
    rig.pass.runUntilIdle();

    QTEST(rig.monitorLines(), "monitor");
    QTEST(rig.engine.state.DataExpected, "dataExpected");
    // The unit logs what the host sends together with the time, so the last entry shows when the
    // reaction to the last block went out.
    QTEST(rig.unit.received.constLast().timeMs, "answeredMs");
}

// Events other than characters received.
void TestEngine::otherEvents_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("duringGathering");
    QTest::addColumn<QByteArrayList>("monitor");

    // A loss only leaves its note: the window reports it, from the control's own signal.
    QTest::newRow("device lost") << CommEvents::comEvDeviceLost << false << QByteArrayList{"Port lost: /dev/fake: gone"};
    QTest::newRow("another kind") << 7 << false << QByteArrayList{};
    // The newer kind is what CommEvent reads after the gathering: no reaction.
    QTest::newRow("another kind while a block is gathered") << 7 << true << QByteArrayList{rd(ENQ)};
}

void TestEngine::otherEvents()
{
    QFETCH(int, kind);
    QFETCH(bool, duringGathering);

    EngineRig rig;
    if (duringGathering)
        rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
    rig.pass.at(40, [&] { rig.line.raiseEvent(kind, {QStringLiteral("/dev/fake"), QStringLiteral("gone")}); });
    rig.pass.runUntilIdle();

    QTEST(rig.monitorLines(), "monitor");
    QVERIFY(rig.sent().isEmpty());
    QVERIFY(rig.window.messageLines.isEmpty());
    QCOMPARE(rig.window.beeps, 0);
    QVERIFY(rig.reporter.boxes.isEmpty());
    QVERIFY(!rig.engine.state.DataExpected);
}

// A failure of the control inside the handler: the box, the handler ends,
// nothing is repaired, and nothing escapes the signal.
void TestEngine::handlerFailure_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArrayList>("monitor");
    QTest::addColumn<qint16>("thresholdAfter");
    QTest::addColumn<bool>("dataExpected");

    QTest::newRow("Input") << QStringLiteral("Input") << QByteArrayList{} << qint16(1) << false;
    // The failure hits after the handler has switched the threshold to 0 and before it puts it
    // back. The test holds the engine to leaving it there, so receive events stay off after this
    // failure.
    QTest::newRow("InBufferCount, threshold left off") << QStringLiteral("InBufferCount") << QByteArrayList{}
                                                       << qint16(0) << false;
    // DataExpected is set and the monitor line written before the ACK is handed to the port, so
    // both remain although the block never went out.
    QTest::newRow("Output of the ACK") << QStringLiteral("Output") << QByteArrayList{rd(ENQ), sd(ACK)} << qint16(1)
                                       << true;
}

void TestEngine::handlerFailure()
{
    QFETCH(QString, member);

    EngineRig rig;
    // Set before the unit sends, so the first use of the member inside the handler fails.
    rig.line.failing = {member};
    rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
    rig.pass.runUntilIdle();

    QCOMPARE(rig.boxes(), QList<QString>{warning(rig.line.failureDescription)});
    QTEST(rig.monitorLines(), "monitor");
    rig.line.failing.clear();
    QTEST(rig.line.RThreshold(), "thresholdAfter");
    QTEST(rig.engine.state.DataExpected, "dataExpected");
    QVERIFY(rig.sent().isEmpty());
    QVERIFY(rig.window.messageLines.isEmpty());
}

// The data frame check fails on the line while it asks for a repeat: Sending
// stays set, so the handler only gathers, until the next command sets and
// clears it. The busy guard does not hold that command back.
void TestEngine::frameCheckFailureLeavesSendingSet()
{
    EngineRig rig;
    rig.unit.sendAt(0, ScriptedUnit::says(badFrame(), 0));
    rig.pass.at(40, [&] { rig.line.setPortOpen(false); });
    rig.pass.runUntilIdle();

    QCOMPARE(rig.boxes(), QList<QString>{warning(portClosed)});
    QVERIFY(rig.engine.state.Sending);
    QCOMPARE(rig.engine.state.NakCount, quint8(1));
    QVERIFY(!rig.engine.isBusy());

    // An ENQ from the unit is now only gathered.
    rig.line.setPortOpen(true);
    rig.unit.sendAt(rig.clock.nowMs() + 100, ScriptedUnit::says(ENQ, 0));
    rig.pass.runUntilIdle();
    QCOMPARE(rig.monitorLines().constLast(), rd(ENQ));
    QVERIFY(rig.sent().isEmpty());

    rig.unit.answer(QByteArrayList{ACK, ACK, ACK});
    rig.engine.SendProcess(command());
    QCOMPARE(rig.sent(), (QByteArrayList{ENQ, command(), EOT}));
    QVERIFY(!rig.engine.state.Sending);
    QCOMPARE(MessageTexts::statusText(rig.engine.state.StatusText), QStringLiteral("Command and response OK"));
}

// Send Command while the unit's own announcement is being gathered: the
// announcement is answered, the command is dropped.
void TestEngine::transactionDroppedWhileUnitBlockIsGathered()
{
    EngineRig rig;
    EventRecorder recorder(rig.engine);
    bool busySeen = false;
    rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
    rig.pass.at(40, [&] {
        busySeen = rig.engine.isBusy();
        rig.engine.SendProcess(command());
    });
    rig.pass.runUntilIdle();

    QVERIFY(busySeen);
    QVERIFY(!rig.engine.isBusy());
    QCOMPARE(rig.sent(), QByteArrayList{ACK});
    QCOMPARE(rig.monitorLines(), (QList<QByteArray>{rd(ENQ), "SD:06"}));
    QVERIFY(rig.engine.state.DataExpected);
    // One beep for the dropped command, one for the verdict the engine starts with.
    QCOMPARE(rig.window.beeps, 2);
    // The dropped command says why, before the verdict of the unit's block.
    QCOMPARE(rig.window.messageLines.value(0),
             QStringLiteral("Status : Communication error.  Command not sent: the unit is sending a block"));
    // And it is a result of its own: the command that did not go out.
    bool cannotSend = false;
    for (const LineEvent &event : recorder.events)
        cannotSend = cannotSend
                     || (event.result.step == ExchangeResult::Step::Command
                         && event.result.outcome == ExchangeResult::Outcome::CannotSend
                         && event.result.refusal == ExchangeResult::Refusal::UnitSending && !event.ok);
    QVERIFY(cannotSend);
}

// A second Send Command handled inside a wait of a running exchange.
void TestEngine::secondTransactionIsDropped_data()
{
    QTest::addColumn<bool>("duringCommand"); // else during a data frame check
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<int>("beeps");

    // The same text in both rows: the refusal does not depend on whether the running exchange was
    // begun by the host or by the unit.
    QTest::addColumn<QString>("refusal"); // the dropped command's message line
    const QString underWay =
        QStringLiteral("Status : Communication error.  Command not sent: an exchange with the unit is under way");
    QTest::newRow("inside a command transaction") << true << QByteArrayList{ENQ, command(), EOT} << 1 << underWay;
    // The check's first reaction beeps too: the verdict the engine starts with.
    QTest::newRow("inside a data frame check") << false << QByteArrayList{ACK, NAK, ACK} << 2 << underWay;
}

void TestEngine::secondTransactionIsDropped()
{
    QFETCH(bool, duringCommand);

    EngineRig rig;
    bool busySeen = false;
    // With a command, the ENQ's answer is complete at 280 ms, and the frame's answer begins at
    // 480. With a data frame, the NAK goes out at 380 ms and the repeat comes at 600. So 450 ms
    // lies inside an answer wait in both cases.
    rig.pass.at(450, [&] {
        busySeen = rig.engine.isBusy();
        // A well-formed frame, as 58 ^ 58 ^ 03 is 03, so the busy engine is the one reason to drop
        // it. Its text differs from command(), which would make it stand out in the list of sent
        // blocks.
        rig.engine.SendProcess(QByteArray("\x02" "XX" "\x03" "\x03"));
    });
    if (duringCommand) {
        // Slow answers, so that 450 ms falls into a wait of the command.
        rig.unit.answer(ScriptedUnit::says(ACK, 200));
        rig.unit.answer(ScriptedUnit::says(ACK, 200));
        rig.unit.answer(ScriptedUnit::says(ACK, 200));
        rig.engine.SendProcess(command());
    } else {
        rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
        rig.unit.sendAt(300, ScriptedUnit::says(badFrame(), 0));
        rig.unit.sendAt(600, ScriptedUnit::says(goodFrame(), 0));
    }
    rig.pass.runUntilIdle();

    QVERIFY(busySeen);
    QVERIFY(!rig.engine.isBusy());
    QTEST(rig.sent(), "sent");
    QTEST(rig.window.beeps, "beeps");
    // The exchange that was interrupted still ends well; the dropped command has not spoiled its
    // verdict.
    QVERIFY(rig.engine.state.ResponseOK);
    QFETCH(QString, refusal);
    QVERIFY2(rig.window.messageLines.contains(refusal), qPrintable(rig.window.messageLines.join(u'|')));
}

void TestEngine::lineEventsTellPhaseAttemptAndVerdict()
{
    // NAK to the first ENQ, then silence: two attempts, a wait that ran out.
    EngineRig rig;
    EventRecorder recorder(rig.engine);
    rig.unit.answer({NAK, ""});
    rig.engine.SendProcess(command());

    using K = LineEvent::Kind;
    using O = LineEvent::Outcome;
    const QList<LineEvent> &e = recorder.events;
    QCOMPARE(e.size(), 5);
    QCOMPARE(e[0].kind, K::Sent);
    QCOMPARE(e[0].bytes, ENQ);
    QCOMPARE(e[0].attempt, 1);
    QCOMPARE(e[1].kind, K::Received);
    QCOMPARE(e[1].bytes, NAK);
    QCOMPARE(e[1].attempt, 1);
    QCOMPARE(e[2].kind, K::Sent);
    QCOMPARE(e[2].attempt, 2);
    QCOMPARE(e[2].retryMax, 3);
    QCOMPARE(e[3].outcome, O::NoAnswer);
    QCOMPARE(e[3].waitedMs, 1000);
    QCOMPARE(e[4].outcome, O::Finished);
    QCOMPARE(MessageTexts::messageLine(e[4].result), QStringLiteral("Status : Communication error.  No response"));
    QVERIFY(!e[4].ok);
    for (const LineEvent &event : e)
        QCOMPARE(event.phase, LineEvent::Phase::Command);
    // Times come from the engine's clock: the second ENQ after the NAK came.
    QVERIFY(e[2].timeMs >= e[1].timeMs);
    QVERIFY(e[3].timeMs - e[2].timeMs >= 1000);
}

// ---------------------------------------------------------------------------
// The answer timeout, ResponseWait (1000 ms), at each wait: an answer that
// begins 990 ms after the block is taken, one at 1010 ms is not.

void TestEngine::answerTimeout_data()
{
    QTest::addColumn<int>("slowBlock"); // 0 ENQ, 1 frame, 2 EOT, 3 the repeat after NAK
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("status");
    const QString good = QStringLiteral("Command and response OK");
    const QString none = QStringLiteral("No response");
    const char *names[] = {"ENQ", "frame", "EOT", "repeat after NAK"};
    for (int block = 0; block < 4; ++block) {
        // The fourth case is a data frame and not a command, so success shows as the message for
        // its DR code.
        const QString answered = block == 3 ? QStringLiteral("Read response") : good;
        QTest::addRow("%s answered at 990 ms", names[block]) << block << 990 << answered;
        QTest::addRow("%s answered at 1010 ms", names[block]) << block << 1010 << none;
    }
}

void TestEngine::answerTimeout()
{
    QFETCH(int, slowBlock);
    QFETCH(int, delayMs);

    EngineRig rig;
    if (slowBlock < 3) {
        ScriptedUnit::Answer answers[3] = {ScriptedUnit::says(ACK), ScriptedUnit::says(ACK), ScriptedUnit::says(ACK)};
        answers[slowBlock] = ScriptedUnit::says(ACK, delayMs);
        for (const ScriptedUnit::Answer &answer : answers)
            rig.unit.answer(answer);
        rig.engine.SendProcess(command());
    } else {
        // The unit's own data: ENQ, a bad frame, and the repeat after the NAK.
        rig.unit.reaction = [&](const QByteArray &block) {
            return block == NAK ? ScriptedUnit::says(goodFrame(), delayMs) : ScriptedUnit::silence();
        };
        rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
        rig.unit.sendAt(300, ScriptedUnit::says(badFrame(), 0));
        // Until the check is over (it runs whole inside the delivery of the
        // bad frame); a repeat that comes later is a block of its own.
        while (!rig.sent().contains(NAK) && rig.pass.runNext()) {
        }
    }
    QTEST(MessageTexts::statusText(rig.engine.state.StatusText), "status");
}


// ---------------------------------------------------------------------------
// The typed result that comes with the verdict of every step: which step, its
// outcome, the attempts, the data frame and its code, the reason, and the
// message line that was rendered from it.

namespace {

QString stepWord(ExchangeResult::Step step)
{
    using S = ExchangeResult::Step;
    // The switch has no default label, so a compiler that warns of unhandled enumerators points
    // here when a step is added. Until then such a step reads "?" and matches no row.
    switch (step) {
    case S::None: return QStringLiteral("none");
    case S::Command: return QStringLiteral("command");
    case S::DataFrame: return QStringLiteral("frame");
    case S::UnitEnq: return QStringLiteral("unit-enq");
    case S::UnitEot: return QStringLiteral("unit-eot");
    case S::UnitNak: return QStringLiteral("unit-nak");
    case S::UnitCan: return QStringLiteral("unit-can");
    case S::UnitAck: return QStringLiteral("unit-ack");
    case S::UnitEmpty: return QStringLiteral("unit-empty");
    }
    return QStringLiteral("?");
}

QString outcomeWord(ExchangeResult::Outcome outcome)
{
    using O = ExchangeResult::Outcome;
    // These words are part of the expected texts in the rows, so a word changed here has to be
    // changed there as well.
    switch (outcome) {
    case O::Ok: return QStringLiteral("ok");
    case O::NoResponse: return QStringLiteral("no-response");
    case O::Nak: return QStringLiteral("nak");
    case O::Can: return QStringLiteral("can");
    case O::Dle: return QStringLiteral("dle");
    case O::NakOverflow: return QStringLiteral("nak-overflow");
    case O::BccOverflow: return QStringLiteral("bcc-overflow");
    case O::Unexpected: return QStringLiteral("unexpected");
    case O::NoStx: return QStringLiteral("no-stx");
    case O::BccFailed: return QStringLiteral("bcc-failed");
    case O::SendError: return QStringLiteral("send-error");
    case O::CannotSend: return QStringLiteral("cannot-send");
    case O::Failed: return QStringLiteral("failed");
    case O::Aborted: return QStringLiteral("aborted");
    case O::Lost: return QStringLiteral("lost");
    }
    return QStringLiteral("?");
}

// "step outcome ok|failed attempts [code] [eot-taken] [reason] | message line"
QString describe(const ExchangeResult &r)
{
    QString text = stepWord(r.step) + u' ' + outcomeWord(r.outcome) + (r.ok ? QStringLiteral(" ok ") : QStringLiteral(" failed "))
        + QString::number(r.attempts);
    if (!r.responseCode.isEmpty())
        text += QStringLiteral(" code ") + QString::fromLatin1(r.responseCode);
    if (r.eotTaken)
        text += QStringLiteral(" eot-taken");
    if (!r.reason.isEmpty())
        text += QStringLiteral(" reason ") + r.reason;
    return text + QStringLiteral(" | ") + MessageTexts::messageLine(r).replace(QLatin1String("\r\n"), QLatin1String("/"));
}

QStringList texts(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromLatin1(line);
    return list;
}

} // namespace

void TestEngine::exchangeResults_data()
{
    QTest::addColumn<QByteArrayList>("answers");  // to the host's blocks, in order
    QTest::addColumn<int>("stopAtMs");            // when the port closes (-1 never) or goes away (-2: at 200 ms)
    QTest::addColumn<QStringList>("results");     // of every step, described
    QTest::addColumn<QByteArray>("dataFrame");    // of the frame that passed its check

    const QByteArray good = goodFrame();
    // A command that goes through at the first try counts one attempt, although three blocks were
    // sent: attempts count rounds, not blocks.
    QTest::newRow("a command without data")
        << QByteArrayList{ACK, ACK, ACK} << -1
        << texts({"command ok ok 1 | Status : Command and response OK"}) << QByteArray();
    // Three results for one command, as the frame and the closing EOT are steps of their own. The
    // EOT has no attempts, and its mark says that it was accepted after a frame.
    QTest::newRow("announced data, a good frame, the unit's EOT")
        << QByteArrayList{ACK, ACK, ACK + ENQ, good, EOT} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "frame ok ok 1 code DR | Status : Read response",
                       "unit-eot ok ok 0 eot-taken | Status : Read response"})
        << good;
    // Attempts count the frames that were checked: two bad ones and the good one make three. The
    // refused frames give no results of their own.
    QTest::newRow("a bad frame twice, then a good one")
        << QByteArrayList{ACK, ACK, ACK + ENQ, badFrame(), badFrame(), good, EOT} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "frame ok ok 3 code DR | Status : Read response",
                       "unit-eot ok ok 0 eot-taken | Status : Read response"})
        << good;
    QTest::newRow("three bad frames")
        << QByteArrayList{ACK, ACK, ACK + ENQ, badFrame(), badFrame(), badFrame()} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "frame bcc-overflow failed 3 | Status : Communication error.  Communication Data Error/NAK send overflow"})
        << QByteArray();
    // One frame was checked and its repeat never came, so the count stays at 1 and the outcome
    // tells of the silence, not of the bad check byte.
    QTest::newRow("no repeat after the NAK")
        << QByteArrayList{ACK, ACK, ACK + ENQ, badFrame(), ""} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "frame no-response failed 1 | Status : Communication error.  No response"})
        << QByteArray();
    QTest::newRow("a block without STX where the frame belongs")
        << QByteArrayList{ACK, ACK, ACK + ENQ, "ABC"} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "frame no-stx failed 1 | Status : Communication error.  Unexpected response"})
        << QByteArray();
    // The missing "eot-taken" tells this case from a regular end: no frame came before the EOT.
    // The message line and the flag still repeat the verdict of the command.
    QTest::newRow("EOT in place of the frame")
        << QByteArrayList{ACK, ACK, ACK + ENQ, EOT} << -1
        << texts({"command ok ok 1 | Status : Command and response OK",
                       "unit-eot ok ok 0 | Status : Command and response OK"})
        << QByteArray();
    // The result is marked as failed although its message line has the prefix of a success. Code
    // that needs the verdict must read the flag, not the text.
    QTest::newRow("NAK to every attempt")
        << QByteArrayList{NAK, NAK, NAK} << -1
        << texts({"command nak-overflow failed 3 | Status : Communication Data Error. Data send overflow./[NAK] Received"})
        << QByteArray();
    QTest::newRow("NAK to the frame, then accepted")
        << QByteArrayList{ACK, NAK, ACK, ACK, ACK} << -1
        << texts({"command ok ok 2 | Status : Command and response OK"}) << QByteArray();
    QTest::newRow("no answer") << QByteArrayList{""} << -1
                               << texts({"command no-response failed 1 | Status : Communication error.  No response"})
                               << QByteArray();
    QTest::newRow("CAN to the frame") << QByteArrayList{ACK, CAN} << -1
                                      << texts({"command can failed 1 | Status : Communication error.  [CAN] Received"})
                                      << QByteArray();
    QTest::newRow("DLE to ENQ") << QByteArrayList{DLE} << -1
                                << texts({"command dle failed 1 | Status : Communication error.  [DLE] Received"})
                                << QByteArray();
    QTest::newRow("an answer to ENQ that the unit may not give")
        << QByteArrayList{ACK + "X"} << -1
        << texts({"command unexpected failed 1 | Status : Communication error.  Unexpected response"})
        << QByteArray();
    // By 300 ms the frame is out and its answer is being waited for. The wait must end at once
    // with the reason given to abortExchange, not run on to "No response".
    QTest::newRow("the port closed during the wait for the frame's answer")
        << QByteArrayList{ACK, ""} << 300
        << texts({"command aborted failed 1 reason Port closed | Status : Communication error.  Port closed"})
        << QByteArray();
    // The loss is reported by the line itself and not through abortExchange. It has an outcome of
    // its own, and the reason is the line's description.
    QTest::newRow("the device went away during the wait for the frame's answer")
        << QByteArrayList{ACK, ""} << -2
        << texts({"command lost failed 1 reason Lost /dev/fake: gone | Status : Communication error.  Lost /dev/fake: gone"})
        << QByteArray();
}

void TestEngine::exchangeResults()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(int, stopAtMs);

    EngineRig rig;
    EventRecorder recorder(rig.engine);
    rig.unit.answer(answers);
    if (stopAtMs > 0)
        rig.pass.at(stopAtMs, [&] { rig.engine.abortExchange(QStringLiteral("Port closed")); });
    else if (stopAtMs == -2)
        rig.pass.at(200, [&] { rig.line.loseDevice({QStringLiteral("/dev/fake"), QStringLiteral("gone")}); });
    rig.engine.SendProcess(command());
    rig.pass.runUntilIdle(); // the unit's data, if it announced some

    QStringList results;
    QByteArray dataFrame;
    for (const LineEvent &event : recorder.events) {
        if (event.outcome != LineEvent::Outcome::Finished) {
            QCOMPARE(event.result.step, ExchangeResult::Step::None);
            continue;
        }
        results << describe(event.result);
        // The verdict's flag is the result's.
        QCOMPARE(event.ok, event.result.ok);
        if (!event.result.dataFrame.isEmpty())
            dataFrame = event.result.dataFrame;
    }
    QTEST(results, "results");
    QTEST(dataFrame, "dataFrame");
    // Each message line the window got is one that a result carries.
    for (const QString &line : rig.window.messageLines)
        QVERIFY2(std::any_of(recorder.events.cbegin(), recorder.events.cend(),
                             [&](const LineEvent &e) { return MessageTexts::messageLine(e.result) == line; }),
                 qPrintable(line));
}

// ---------------------------------------------------------------------------
// The guards of the exchange after an error left one of them set: opening the
// port clears them all, so that the unit's ENQ is answered again.

void TestEngine::portOpenedClearsEveryGuard_data()
{
    QTest::addColumn<int>("guard"); // 0 Sending, 1 DataExpected, 2 DataReceived, 3 NakCount
    QTest::newRow("Sending") << 0;
    QTest::newRow("DataExpected") << 1;
    QTest::newRow("DataReceived") << 2;
    QTest::newRow("NakCount") << 3;
}

void TestEngine::portOpenedClearsEveryGuard()
{
    QFETCH(int, guard);

    EngineRig rig;
    TransactionState &state = rig.engine.state;
    switch (guard) {
    case 0: state.Sending = true; break;
    case 1: state.DataExpected = true; break;
    case 2: state.DataReceived = true; break;
    // Two is one below the limit of three, so with this count kept the next bad frame would
    // already end in CAN.
    default: state.NakCount = 2; break;
    }
    // No port is really opened: the call tells the engine that it has happened, and the guards
    // must be clear when it returns.
    rig.engine.portOpened();
    QVERIFY(!state.Sending);
    QVERIFY(!state.DataExpected);
    QVERIFY(!state.DataReceived);
    QCOMPARE(state.NakCount, quint8(0));

    // The unit's own ENQ is answered, not only gathered; its EOT without data gets NAK.
    rig.unit.sendAt(10, ScriptedUnit::says(ENQ, 0));
    // The NAK to this EOT shows that DataReceived was really cleared; with a frame still marked as
    // received, the EOT would get an ACK.
    rig.unit.sendAt(300, ScriptedUnit::says(EOT, 0));
    rig.pass.runUntilIdle();
    QCOMPARE(rig.sent(), (QByteArrayList{ACK, NAK}));
}

// Port Close while a block of the unit's own is being gathered: the block is
// shown as far as it came, and nothing answers it.
void TestEngine::portCloseWhileGatheringAnswersNothing()
{
    EngineRig rig;
    rig.unit.sendAt(0, ScriptedUnit::says(ENQ, 0));
    // The unit's block is complete at 80 ms at the earliest, so this runs inside its gathering.
    // The exchange is ended before the port closes, so the handler finds itself stopped and does
    // not try to answer, which would open a box. A failing QVERIFY in here leaves the lambda only,
    // but the test still counts as failed.
    rig.pass.at(40, [&] {
        QVERIFY(rig.engine.isBusy());
        rig.engine.abortExchange(QStringLiteral("Port closed"));
        rig.line.setPortOpen(false);
    });
    rig.pass.runUntilIdle();

    QCOMPARE(rig.monitorLines(), QList<QByteArray>{rd(ENQ)});
    QVERIFY(rig.sent().isEmpty());
    QVERIFY(rig.boxes().isEmpty());
    QVERIFY(!rig.engine.state.DataExpected);
    QVERIFY(rig.window.messageLines.isEmpty());
    QVERIFY(!rig.engine.isBusy());
}

// ---------------------------------------------------------------------------
// No wait ends before its time, wherever in a millisecond it starts: the
// wait's own length, the answer wait that runs out, and the quiet after the
// last character that ends a block.

void TestEngine::waitsNeverEndEarly_data()
{
    QTest::addColumn<int>("wait"); // 0 Wait(80), 1 ReceiveWait(1000) with silence, 2 CharWait after a character
    QTest::addColumn<qint64>("phaseNs");
    const char *names[] = {"Wait", "ReceiveWait", "block end"};
    for (int wait = 0; wait < 3; ++wait) {
        // Points spread over one millisecond, including both its edges. The last is the hardest: a
        // start at 7.999999 ms cut down to 7 would end an 80 ms wait at 87, after only 79.000001
        // ms.
        for (qint64 phaseNs : {qint64(0), qint64(1), qint64(1000), qint64(250000), qint64(500000), qint64(999999)})
            QTest::addRow("%s at %lld ns past the millisecond", names[wait], phaseNs) << wait << phaseNs;
    }
}

void TestEngine::waitsNeverEndEarly()
{
    QFETCH(int, wait);
    QFETCH(qint64, phaseNs);

    EngineRig rig;
    // Starts at 7 ms and not at 0, so that a start time wrongly taken as zero shows as well.
    const qint64 startNs = 7 * 1000000 + phaseNs;
    rig.clock.advanceToNs(startNs);
    switch (wait) {
    case 0:
        rig.engine.Wait(80);
        QVERIFY2(rig.clock.nowNs() - startNs >= 80000000, qPrintable(QString::number(rig.clock.nowNs() - startNs)));
        break;
    case 1:
        QCOMPARE(rig.engine.ReceiveWait(1000), QByteArray());
        QVERIFY2(rig.clock.nowNs() - startNs >= 1000000000, qPrintable(QString::number(rig.clock.nowNs() - startNs)));
        break;
    default: {
        // The block is shown once the line has been quiet for CharWait after its character.
        qint64 shownNs = -1;
        QObject::connect(&rig.engine, &Engine::lineEvent, [&](const LineEvent &event) {
            if (event.kind == LineEvent::Kind::Received)
                shownNs = rig.clock.nowNs();
        });
        rig.unit.sendAtNs(startNs, ScriptedUnit::says(ENQ, 0));
        // One step is enough: the delivery of the character runs the whole gathering inside it, up
        // to the moment the block is shown.
        rig.pass.runNext();
        QVERIFY(shownNs >= 0);
        QVERIFY2(shownNs - startNs >= 80000000, qPrintable(QString::number(shownNs - startNs)));
        break;
    }
    }
}

// A unit that is never quiet for CharWait: a character every 10 ms for 12 s.
// Its stream becomes blocks of 5 s each, and each is reacted to as it ends.
void TestEngine::neverQuietUnitIsCutIntoTimedBlocks()
{
    EngineRig rig;
    QList<qint64> sizes;
    QList<qint64> shownMs;
    QObject::connect(&rig.engine, &Engine::lineEvent, [&](const LineEvent &event) {
        if (event.kind == LineEvent::Kind::Received) {
            sizes << event.bytes.size();
            shownMs << rig.clock.nowMs();
        }
    });
    // The characters come at 0, 10, 20 and so on up to 11990 ms. The gap of 10 ms never reaches
    // the 80 ms of quiet that would end a block, so another limit has to cut the stream.
    for (int i = 0; i < 1200; ++i)
        rig.unit.sendAt(10 * i, ScriptedUnit::says("A", 0));
    rig.pass.runUntilIdle();

    // Characters at 0 to 5000 ms, 5010 to 10010 ms, and the rest, which ends with quiet.
    QCOMPARE(sizes, (QList<qint64>{501, 501, 198}));
    QCOMPARE(shownMs, (QList<qint64>{5000, 10010, 11990 + 80}));
    // Each block was reacted to: a block without STX fails the frame check.
    QCOMPARE(rig.window.messageLines.size(), 3);
}

// The host's thread is held up for a while right after its ENQ went out (a
// loaded machine, a stopped process), and a unit on the same machine with it:
// the answer comes just after the hold-up. That time is not counted against
// the unit, up to the wait's length once more.
void TestEngine::answerWaitGivesBackTimeTheHostWasHeldUp_data()
{
    // How far the clock jumps while the host cannot run, starting 10 ms after the ENQ.
    QTest::addColumn<int>("heldUpMs");
    QTest::addColumn<QString>("status");
    QTest::newRow("held up 1.3 s") << 1300 << QStringLiteral("Command and response OK");
    QTest::newRow("held up 1.9 s") << 1900 << QStringLiteral("Command and response OK");
    // Given back at most once the wait's length: 10 ms before, 2000 ms in all.
    QTest::newRow("held up 2.1 s") << 2100 << QStringLiteral("No response");
}

void TestEngine::answerWaitGivesBackTimeTheHostWasHeldUp()
{
    QFETCH(int, heldUpMs);
    EngineRig rig;
    rig.unit.answer(ScriptedUnit::says(ACK, 10 + heldUpMs + 5));
    rig.unit.answer(QByteArrayList{ACK, ACK});
    rig.pass.at(10, [&] { rig.clock.advanceTo(10 + heldUpMs); });
    rig.engine.SendProcess(command());
    QTEST(MessageTexts::statusText(rig.engine.state.StatusText), "status");
}

// Two hold-ups in one answer wait: together they get back at most the wait's
// length, not each its own. ENQ at 0; the thread is held up from 10 to 910
// and from 950 to 1850 ms.
void TestEngine::answerWaitHeldUpTwiceGetsItsLengthBackOnce_data()
{
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<QString>("status");
    QTest::newRow("answer at 1990 ms") << 1990 << QStringLiteral("Command and response OK");
    // 1000 ms of wait and 1000 given back in all: over at 2000 ms.
    QTest::newRow("answer at 2100 ms") << 2100 << QStringLiteral("No response");
}

void TestEngine::answerWaitHeldUpTwiceGetsItsLengthBackOnce()
{
    QFETCH(int, answerMs);
    EngineRig rig;
    rig.unit.answer(ScriptedUnit::says(ACK, answerMs));
    rig.unit.answer(QByteArrayList{ACK, ACK});
    rig.pass.at(10, [&] { rig.clock.advanceTo(910); });
    rig.pass.at(950, [&] { rig.clock.advanceTo(1850); });
    rig.engine.SendProcess(command());
    QTEST(MessageTexts::statusText(rig.engine.state.StatusText), "status");
}

// A raw block typed for bring-up must never go out between the blocks of an
// exchange, where the unit would take it for one of them: while a block of
// the unit's own is gathered, while a command transaction waits for its
// answer, and while a data frame's repeat is awaited after NAK.
void TestEngine::rawBlockRefusedInTheMiddleOfAnExchange_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("a block of the unit's gathered") << QStringLiteral("gathering");
    QTest::newRow("a command's answer awaited") << QStringLiteral("command");
    QTest::newRow("a data frame's repeat awaited") << QStringLiteral("repeat");
}

void TestEngine::rawBlockRefusedInTheMiddleOfAnExchange()
{
    QFETCH(QString, moment);
    const QByteArray raw("\x02" "RAW" "\x03");
    EngineRig rig;
    std::optional<bool> taken;
    auto tryRaw = [&] {
        QVERIFY(rig.engine.isBusy());
        taken = rig.engine.SendRawBlock(raw);
    };
    if (moment == QLatin1String("gathering")) {
        // Characters 40 ms apart: one block, gathered until 80 ms after the last.
        rig.unit.sendAt(0, ScriptedUnit::says("A", 0));
        rig.unit.sendAt(40, ScriptedUnit::says("B", 0));
        rig.pass.at(20, tryRaw);
        rig.pass.runUntilIdle();
    } else if (moment == QLatin1String("command")) {
        rig.unit.answer(ScriptedUnit::says(ACK, 100));
        rig.unit.answer(QByteArrayList{ACK, ACK});
        rig.pass.at(50, tryRaw);
        rig.engine.SendProcess(command());
    } else {
        rig.unit.sendAt(0, ScriptedUnit::says(badFrame(), 0));
        rig.unit.answer(ScriptedUnit::says(goodFrame(), 300)); // to the NAK
        rig.pass.at(200, tryRaw);
        rig.pass.runUntilIdle();
    }
    QVERIFY2(taken.has_value(), "the raw block was never tried at its moment");
    QVERIFY2(!*taken, "the raw block was taken in the middle of the exchange");
    QVERIFY(!rig.sent().contains(raw));
    // Once the exchange is over, it goes out.
    rig.pass.runUntilIdle();
    QVERIFY(!rig.engine.isBusy());
    QVERIFY(rig.engine.SendRawBlock(raw));
    QCOMPARE(rig.sent().last(), raw);
}

// The engine and its rig need no window system, so a plain QCoreApplication is enough. As in other
// sources that define a Q_OBJECT class themselves, the moc output is included at the end.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
