// The simulated unit on a real pseudo-terminal against a scripted host: every
// road of the protocol, every fault, the line settings, the pacing and the
// line's hang-up. Times are checked as lower bounds only: a loaded machine
// makes the unit later, never earlier.

#include "core/controlcharacters.h"
#include "sim/faultscript.h"
#include "tests/sim/scriptedhost.h"
#include "sim/simulatedunit.h"
#include "sim/unitcontrol.h"
#include "sim/unitline.h"
#include "sim/ptyhost.h"
#include "sim/unittranscript.h"
#include "tests/support/programrun.h"
#include "tests/support/ptypair.h"

#include <QtTest>

#include <termios.h>
#include <unistd.h>

namespace {

// Each handshake character is held as a one-byte array, so that the scripts can join them with +
// (ACK + ENQ goes out as one block) and compare them directly with what was read.
const QByteArray ENQ(1, ControlCharacter::ENQ);
const QByteArray ACK(1, ControlCharacter::ACK);
const QByteArray NAK(1, ControlCharacter::NAK);
const QByteArray CAN(1, ControlCharacter::CAN);
const QByteArray DLE(1, ControlCharacter::DLE);
const QByteArray EOT(1, ControlCharacter::EOT);
// The unit's answer to an EOT when it has data for the host: ACK for the EOT and ENQ for the data,
// in one block. A command without data gets a plain ACK instead.
const QByteArray ACKENQ("\x06\x05");
// Stands between the tracks in the data of a Read answer. It goes between tracks only, so three
// tracks have two of them.
const QByteArray sep(1, 0x1F);

// Silence long enough to tell that the unit does not answer (its answers
// come within a few milliseconds).
constexpr int quietMs = 300;
// Only guards against a hang of the program.
constexpr int ProcessTimeoutMs = 30000;

// The tracks are taken from a default UnitConfig, the same one that roads() starts from, so the
// expected Read data follows the defaults when they change. A test that sets its own tracks has to
// build its own text.
QByteArray sampleTracks()
{
    const UnitConfig config;
    return config.tracks[0] + sep + config.tracks[1] + sep + config.tracks[2];
}

// Wraps a text as the line carries it. In mode 1 one BCC character follows ETX; in mode 2 two hex
// digits and a CR do, so the two modes differ in length as well as in content.
QByteArray frame(const QByteArray &text, int mode = 1)
{
    return ScriptedHost::frame(text, mode);
}

// One move of a script. The kind decides what the other fields mean: bytes is what to send, what
// to expect or the text of a control line, and ms counts for Silence alone. ExpectOther,
// ExpectHangUp and Reconnect use neither.
struct Step {
    enum Kind { Send, Expect, ExpectOther, Silence, Control, ExpectHangUp, Reconnect };
    Kind kind = Send;
    QByteArray bytes;
    int ms = 0;
};
using Script = QList<Step>;

// These makers fill Step by position, in the order kind, bytes, ms; a field put elsewhere in Step
// has to move here too.
Step send(const QByteArray &bytes) { return {Step::Send, bytes, 0}; }
Step expect(const QByteArray &bytes) { return {Step::Expect, bytes, 0}; }
// Bytes that are neither a handshake character nor a frame.
Step expectOther() { return {Step::ExpectOther, {}, 0}; }
// Besides proving that nothing comes, a silence catches surplus bytes that the previous expect
// left unread, which is why many scripts end with one.
Step silence(int ms = quietMs) { return {Step::Silence, {}, ms}; }
// A control line does not travel over the terminal: runScript() hands it to a UnitControl, as an
// operator's input beside the host's exchange.
Step control(const QByteArray &line) { return {Step::Control, line, 0}; }
Step expectHangUp() { return {Step::ExpectHangUp, {}, 0}; }
Step reconnect() { return {Step::Reconnect, {}, 0}; }

// ENQ, frame and EOT of a command, each answered as given.
Script command(const QByteArray &text, const QByteArray &eotAnswer, int mode = 1)
{
    // Ends with the answer to EOT and no silence, so that takeData() can be joined straight on
    // when eotAnswer is ACKENQ.
    return {send(ENQ), expect(ACK), send(frame(text, mode)), expect(ACK), send(EOT), expect(eotAnswer)};
}

// The host's side of a data frame that it takes: ACK, then the unit's EOT and the closing ACK.
Script takeData(const QByteArray &data, int mode = 1)
{
    // The first ACK answers the unit's ENQ, so this follows a command that ended in ACK ENQ as
    // well as an announcement, whose ENQ stands alone. Three ACKs go out in all: for the ENQ, for
    // the frame and for the EOT.
    return {send(ACK), expect(frame(data, mode)), send(ACK), expect(EOT), send(ACK), silence()};
}

} // namespace

// Lets a Script travel in a QVariant, which is how Qt Test keeps the values of its data rows. The
// macro specializes a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class TestSimLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by name: roads_data() is called first, then roads() once
    // for each row. Renaming one without the other would leave the test without its rows.
    void roads_data();
    void roads();
    void faults_data();
    void faults();

    void mismatchedLineGetsNoAnswer_data();
    void mismatchedLineGetsNoAnswer();
    void hostSettingsReadAtEachBlock();
    void announcementWaitsForAHost();
    void announcementLeavesTheLineQuiet();
    void dataDroppedWithoutAck();

    void pacing_data();
    void pacing();
    void reactionDelay_data();
    void reactionDelay();
    void splitGap_data();
    void splitGap();

    void endlessBlockIsBounded();
    void farDeadlineWaitsWithoutSpinning();
    void hangUpAndReconnect();
    void hostLeavingDropsItsExchange();
    void servesAnExistingDevice();
    void transcriptRecordsBothWays();

    void programServesAndQuits();
    void programCommandLine_data();
    void programCommandLine();

private:
    void addScriptColumns();
    void runScript(SimulatedUnit &unit, ScriptedHost &host, const Script &script);
};

// Columns shared by roads_data() and faults_data(). The names must match the QFETCH lines in
// roads(), and each row gives its values with << in this order: BCC mode, CR answers, fault text,
// script.
void TestSimLine::addScriptColumns()
{
    QTest::addColumn<int>("bccMode");
    QTest::addColumn<bool>("crAnswers");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<Script>("script");
}

// Plays the steps in order and stops at the first that fails. The Qt Test macros return from this
// function, not from the test that called it: the test is marked as failed, but lines after the
// call may still run, so a caller must not take the script's end state for granted.
void TestSimLine::runScript(SimulatedUnit &unit, ScriptedHost &host, const Script &script)
{
    UnitControl controls(unit);
    for (int i = 0; i < script.size(); ++i) {
        const Step &step = script[i];
        // Steps are numbered from 1 over the joined script: in command() + takeData() the first
        // six are the command's, so step 7 is the host's ACK to the unit's ENQ.
        const QByteArray where = "step " + QByteArray::number(i + 1);
        switch (step.kind) {
        case Step::Send:
            host.send(step.bytes);
            break;
        case Step::Expect: {
            // Reads just as many bytes as are expected; what comes after them stays for the next
            // step. If the unit sends 06 05 where ACK is expected, this step passes and the 05
            // shows up in the next expect or silence.
            const QByteArray got = host.read(int(step.bytes.size()));
            // QCOMPARE would not tell which step of the script failed, so the step number and both
            // blocks are printed in hex before it.
            if (got != step.bytes)
                qWarning("%s: expected %s, got %s", where.constData(), step.bytes.toHex(' ').constData(),
                         got.toHex(' ').constData());
            QCOMPARE(got, step.bytes);
            break;
        }
        case Step::ExpectOther: {
            // The length of such an answer is not known, so whatever arrives is collected instead
            // of reading a fixed count.
            const QByteArray got = host.collect(quietMs);
            // Must come before the look at the first byte, which an empty array does not have.
            QVERIFY2(!got.isEmpty(), where.constData());
            // Judges by the first byte: STX would begin a frame, and the other six are EOT, ENQ,
            // ACK, DLE, NAK and CAN. Later bytes are not looked at.
            QVERIFY2(!QByteArray("\x02\x04\x05\x06\x10\x15\x18").contains(got.at(0)), got.toHex(' ').constData());
            break;
        }
        case Step::Silence: {
            const QByteArray got = host.collect(step.ms);
            QVERIFY2(got.isEmpty(), (where + ": unexpected " + got.toHex(' ')).constData());
            break;
        }
        case Step::Control: {
            // A refused control line fails the script with the reply's own text; otherwise the
            // steps after it would wait for an event that was never raised.
            const UnitControl::Reply reply = controls.execute(step.bytes);
            QVERIFY2(reply.ok, qPrintable(reply.text));
            break;
        }
        case Step::ExpectHangUp:
            QVERIFY2(host.waitForHangUp(), where.constData());
            break;
        case Step::Reconnect: {
            QString error;
            // The unit must be back before the host opens the path again. The host needs a new
            // open, since its old descriptor belongs to the line that was hung up.
            QVERIFY2(unit.reconnect(&error), qPrintable(error));
            QVERIFY(host.open(unit.devicePath()));
            break;
        }
        }
    }
}

// The protocol without faults: the fault column is empty in every row here and is present because
// roads() also runs the rows of faults_data().
void TestSimLine::roads_data()
{
    addScriptColumns();
    const QByteArray dr = "DR" + sampleTracks();

    QTest::newRow("command without data") << 1 << false << QByteArray() << command("ST", ACK) + Script{silence()};
    QTest::newRow("command with data") << 1 << false << QByteArray() << command("CRC", ACKENQ) + takeData(dr);
    // An unknown command in a sound frame is not refused with NAK: the frame and the EOT are
    // acknowledged, and the error comes as data that the host has to fetch.
    QTest::newRow("error answered with DA") << 1 << false << QByteArray()
                                            << command("XYZ", ACKENQ) + takeData("DAE01");
    // NAK asks for the same frame again: it is expected three times in all, byte for byte the
    // same, before the host takes it.
    QTest::newRow("NAK and repeat of a frame")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ)
               + Script{send(ACK), expect(frame(dr)), send(NAK), expect(frame(dr)), send(NAK), expect(frame(dr)),
                        send(ACK), expect(EOT), send(ACK), silence()};
    // After CAN neither the frame nor an EOT follows, and the next command starts from its ENQ as
    // if nothing were pending.
    QTest::newRow("CAN drops the data")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ) + Script{send(ACK), expect(frame(dr)), send(CAN), silence()}
               + command("ST", ACK);
    // After the NAK the host starts over with a new ENQ; the second command shows that the refused
    // frame left nothing behind.
    QTest::newRow("bad BCC from the host gets NAK")
        << 1 << false << QByteArray()
        << Script{send(ENQ), expect(ACK), send(ScriptedHost::badFrame("CRC")), expect(NAK)} + command("ST", ACK);
    // The BCC is right, so that the missing STX is the frame's one flaw: 43 ^ 52 ^ 43 for "CRC"
    // gives 52, and with ETX 52 ^ 03 = 51.
    QTest::newRow("frame without STX gets NAK")
        << 1 << false << QByteArray() << Script{send(ENQ), expect(ACK), send("CRC\x03\x51"), expect(NAK)};
    // A mode 1 frame ends with one BCC character, where this unit looks for two hex digits and a
    // CR.
    QTest::newRow("mode 1 frame to a mode 2 unit gets NAK")
        << 2 << false << QByteArray() << Script{send(ENQ), expect(ACK), send(frame("ST", 1)), expect(NAK)};
    // The mode holds for both directions: the command is framed in mode 2 and so is the answer.
    QTest::newRow("BCC mode 2 both ways") << 2 << false << QByteArray()
                                          << command("CRC", ACKENQ, 2) + takeData(dr, 2);
    // With this setting each handshake answer carries a CR, so ACK ENQ becomes 06 0D 05 0D. The
    // unit's data frame and its EOT stay as they are: takeData() expects them plain, and its
    // closing silence would catch a stray CR. The host's own characters need no CR.
    QTest::newRow("CR answers")
        << 1 << true << QByteArray()
        << Script{send(ENQ), expect("\x06\r"), send(ScriptedHost::badFrame("AP")), expect("\x15\r"),
                  send(ENQ), expect("\x06\r"), send(frame("AP")), expect("\x06\r"), send(EOT),
                  expect("\x06\r\x05\r")}
               + takeData("DAS22HC000");
    // An ENQ where the unit waits for the ACK to its own ENQ gives up the waiting data. The
    // silence at the end shows that the Read answer does not turn up later.
    QTest::newRow("ENQ restarts while the data waits")
        << 1 << false << QByteArray() << command("CRC", ACKENQ) + command("ST", ACK) + Script{silence()};
    // The first command has its frame acknowledged but no EOT, and the new ENQ replaces it: the
    // data that follows is the answer to the second command.
    QTest::newRow("ENQ restarts before EOT")
        << 1 << false << QByteArray()
        << Script{send(ENQ), expect(ACK), send(frame("CER")), expect(ACK)} + command("CRC", ACKENQ) + takeData(dr);
    // Goes through three states. An idle unit ignores ACK, EOT, a frame and NAK; after ENQ it
    // ignores an ACK and still takes the frame; after the frame it ignores a CAN and still takes
    // the EOT. So a stray block neither gets an answer nor ends the exchange.
    QTest::newRow("unexpected blocks are ignored")
        << 1 << false << QByteArray()
        << Script{send(ACK), silence(100), send(EOT), silence(100), send(frame("CRC")), silence(100),
                  send(NAK), silence(100), send(ENQ), expect(ACK), send(ACK), silence(100), send(frame("ST")),
                  expect(ACK), send(CAN), silence(100), send(EOT), expect(ACK)};
    // The length 5 has to be given, because a plain literal would end at the NUL and send "CWC"
    // alone. The NUL must not end the frame early on the unit's side either: the frame is
    // acknowledged and an error comes back as data.
    QTest::newRow("NUL bytes in the host's frame") << 1 << false << QByteArray()
                                                   << command(QByteArray("CWC\0x", 5), ACKENQ) + takeData("DAE02");

    // Blocks of the host's that reach the unit as one: a host that sends its
    // next block right behind a handshake character, or a unit's thread that
    // wakes late. Each handshake character is a block of its own.
    QTest::newRow("closing ACK and the next ENQ together")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ)
               + Script{send(ACK), expect(frame(dr)), send(ACK), expect(EOT), send(ACK + ENQ), expect(ACK),
                        send(frame("ST")), expect(ACK), send(EOT), expect(ACK), silence()};
    // The next byte read has to be the ACK to the ENQ, so the NAK makes the unit repeat neither
    // its EOT nor its frame.
    QTest::newRow("NAK to the unit's EOT and a new ENQ together")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ)
               + Script{send(ACK), expect(frame(dr)), send(ACK), expect(EOT), send(NAK + ENQ), expect(ACK)}
               + Script{send(frame("ST")), expect(ACK), send(EOT), expect(ACK)};
    // The CAN drops the frame without an answer, and the one ACK that comes belongs to the ENQ.
    QTest::newRow("CAN for the data and a new ENQ together")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ)
               + Script{send(ACK), expect(frame(dr)), send(CAN + ENQ), expect(ACK), send(frame("ST")), expect(ACK),
                        send(EOT), expect(ACK)};
    // Here both characters get an answer, in their order: EOT for the ACK, then ACK for the ENQ.
    QTest::newRow("ACK for the data frame and a new ENQ together")
        << 1 << false << QByteArray()
        << command("CRC", ACKENQ) + Script{send(ACK), expect(frame(dr)), send(ACK + ENQ), expect(EOT), expect(ACK)}
               + Script{send(frame("ST")), expect(ACK), send(EOT), expect(ACK)};
    // The host uses the CR form too: 06 0D 05 0D must be cut into the closing ACK and a new ENQ,
    // each with its CR, and just one ACK comes back, for the ENQ.
    QTest::newRow("CR forms together")
        << 1 << true << QByteArray()
        << Script{send(ENQ), expect("\x06\r"), send(frame("AP")), expect("\x06\r"), send(EOT),
                  expect("\x06\r\x05\r"), send(ACK), expect(frame("DAS22HC000")), send(ACK), expect(EOT),
                  send("\x06\r\x05\r"), expect("\x06\r"), send(frame("ST")), expect("\x06\r")};
    // Two ACKs are expected, the first for the ENQ and the second for the frame behind it; the
    // frame must not be lost because it arrived in the same block.
    QTest::newRow("ENQ and the frame together")
        << 1 << false << QByteArray()
        << Script{send(ENQ + frame("ST")), expect(ACK), expect(ACK), send(EOT), expect(ACK), silence()};
    QTest::newRow("announcement's closing ACK and a command's ENQ together")
        << 1 << false << QByteArray()
        << Script{control("remove"), expect(ENQ), send(ACK), expect(frame("DH0")), send(ACK), expect(EOT),
                  send(ACK + ENQ), expect(ACK), send(frame("ST")), expect(ACK), send(EOT), expect(ACK)};

    // Announcements
    QTest::newRow("unsolicited event: card removed")
        << 1 << false << QByteArray() << Script{control("remove"), expect(ENQ)} + takeData("DH0");
    // Each event has an exchange of its own with its own ENQ; the second control line is given
    // after the first exchange has been closed.
    QTest::newRow("unsolicited event: card inserted")
        << 1 << false << QByteArray()
        << Script{control("remove"), expect(ENQ)} + takeData("DH0") + Script{control("insert"), expect(ENQ)}
               + takeData("DH2");
    // The command itself ends with a plain ACK. The DH2 comes later and unasked, so it is
    // announced with an ENQ like a card event from the control line.
    QTest::newRow("holding time ends") << 1 << false << QByteArray()
                                       << command("CIS0.3", ACK) + Script{expect(ENQ)} + takeData("DH2");
    // The card is removed between the frame's ACK and the EOT. Nothing may go out there, and the
    // EOT still gets the command's own ACK before the announcement's ENQ.
    QTest::newRow("announcement waits for the host's command")
        << 1 << false << QByteArray()
        << Script{send(ENQ), expect(ACK), send(frame("ST")), expect(ACK), control("remove"), silence(),
                  send(EOT), expect(ACK), expect(ENQ)}
               + takeData("DH0");
    // The host leaves the first ENQ unanswered and the unit asks again; the ACK to the second one
    // fetches the frame as usual.
    QTest::newRow("announcement repeats its ENQ")
        << 1 << false << QByteArray() << Script{control("remove"), expect(ENQ), expect(ENQ)} + takeData("DH0");
    // When both sides want the line the host wins: its ENQ gets an ACK, its command runs to the
    // end, and the event is kept and announced afterwards with a new ENQ.
    QTest::newRow("host's ENQ goes before an announcement")
        << 1 << false << QByteArray()
        << Script{control("remove"), expect(ENQ)} + command("ST", ACK) + Script{expect(ENQ)} + takeData("DH0");
    QTest::newRow("announced frame repeated on NAK")
        << 1 << false << QByteArray()
        << Script{control("remove"), expect(ENQ), send(ACK), expect(frame("DH0")), send(NAK)}
               + Script{expect(frame("DH0")), send(ACK), expect(EOT), send(ACK), silence()};
}

// Runs one row from start to end with a unit of its own. The order matters: the settings go into
// the config before the unit is built from it, the fault is armed before the host opens the line
// so that the first exchange already meets it, and the host needs the device path that start()
// makes.
void TestSimLine::roads()
{
    QFETCH(int, bccMode);
    QFETCH(bool, crAnswers);
    QFETCH(QByteArray, fault);
    QFETCH(Script, script);

    UnitConfig config;
    config.bccMode = quint8(bccMode);
    config.crAnswers = crAnswers;
    SimulatedUnit unit(config);
    QString error;
    QVERIFY2(unit.start(&error), qPrintable(error));
    if (!fault.isEmpty()) {
        // The same two steps that a fault has to pass anywhere: its text must parse, and the unit
        // must accept the result. Either refusal fails the row before a host is there.
        Fault parsed;
        QVERIFY2(FaultScript::parse(fault, &parsed, &error), qPrintable(error));
        QVERIFY2(unit.armFault(parsed, &error), qPrintable(error));
    }
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    runScript(unit, host, script);
}

// A fault text names the place, then the kind, then an optional count. "enq nak 2" spoils the
// answers to two ENQs and the third is normal; without a count the fault strikes once. Many rows
// therefore end with an ordinary command, which shows that the fault is used up.
void TestSimLine::faults_data()
{
    addScriptColumns();
    const QByteArray dr = "DR" + sampleTracks();
    // The XOR of the ten characters is 6D, and with ETX 6D ^ 03 = 6E. A digit has no small form,
    // so a status whose BCC held digits alone could not show the "small hex letters" fault.
    const QByteArray status = "DAS22HC000"; // its mode 2 BCC is 6E: it has a letter

    QTest::newRow("no answer to ENQ") << 1 << false << QByteArray("enq noanswer")
                                      << Script{send(ENQ), silence(), send(ENQ), expect(ACK)};
    // The host cannot tell whether its frame was taken, so it starts again from ENQ, and the unit
    // has to go along with that.
    QTest::newRow("no answer to the frame")
        << 1 << false << QByteArray("frame noanswer")
        << Script{send(ENQ), expect(ACK), send(frame("ST")), silence()} + command("ST", ACK);
    QTest::newRow("no answer to EOT")
        << 1 << false << QByteArray("eot noanswer")
        << Script{send(ENQ), expect(ACK), send(frame("ST")), expect(ACK), send(EOT), silence()}
               + command("ST", ACK);
    QTest::newRow("NAK to ENQ twice") << 1 << false << QByteArray("enq nak 2")
                                      << Script{send(ENQ), expect(NAK), send(ENQ), expect(NAK)} + command("ST", ACK);
    // A faulty handshake answer keeps the CR form of the configured line: 15 0D, not a bare 15.
    QTest::newRow("NAK to ENQ, CR form") << 1 << true << QByteArray("enq nak")
                                         << Script{send(ENQ), expect("\x15\r"), send(ENQ), expect("\x06\r")};
    QTest::newRow("NAK to the frame")
        << 1 << false << QByteArray("frame nak")
        << Script{send(ENQ), expect(ACK), send(frame("ST")), expect(NAK)} + command("ST", ACK);
    // After a NAK to the EOT the host repeats the whole command from its ENQ and then gets the
    // data of the repeat.
    QTest::newRow("NAK to EOT")
        << 1 << false << QByteArray("eot nak")
        << Script{send(ENQ), expect(ACK), send(frame("CRC")), expect(ACK), send(EOT), expect(NAK)}
               + command("CRC", ACKENQ) + takeData(dr);
    QTest::newRow("CAN to ENQ") << 1 << false << QByteArray("enq can")
                                << Script{send(ENQ), expect(CAN)} + command("ST", ACK);
    QTest::newRow("CAN to the frame") << 1 << false << QByteArray("frame can")
                                      << Script{send(ENQ), expect(ACK), send(frame("ST")), expect(CAN)};
    QTest::newRow("DLE to EOT")
        << 1 << false << QByteArray("eot dle")
        << Script{send(ENQ), expect(ACK), send(frame("ST")), expect(ACK), send(EOT), expect(DLE), silence()};
    QTest::newRow("DLE to ENQ") << 1 << false << QByteArray("enq dle") << Script{send(ENQ), expect(DLE)};
    // The count goes by frames sent, not by commands: the first frame and its first repeat are
    // bad, and the second repeat is good.
    QTest::newRow("bad BCC twice, then good")
        << 1 << false << QByteArray("data badbcc 2")
        << command("CRC", ACKENQ)
               + Script{send(ACK), expect(ScriptedHost::badFrame(dr)), send(NAK), expect(ScriptedHost::badFrame(dr)),
                        send(NAK)}
               + Script{expect(frame(dr)), send(ACK), expect(EOT), send(ACK), silence()};
    // All three frames are spoilt, and the host gives up with CAN instead of asking a fourth time;
    // the unit then falls silent.
    QTest::newRow("bad BCC three times, host cancels")
        << 2 << false << QByteArray("data badbcc 3")
        << command("AP", ACKENQ, 2)
               + Script{send(ACK), expect(ScriptedHost::badFrame(status, 2)), send(NAK),
                        expect(ScriptedHost::badFrame(status, 2)), send(NAK),
                        expect(ScriptedHost::badFrame(status, 2)), send(CAN), silence()};
    QTest::newRow("no data frame") << 1 << false << QByteArray("data noanswer")
                                   << command("CRC", ACKENQ) + Script{send(ACK), silence()};
    QTest::newRow("CAN instead of the data frame")
        << 1 << false << QByteArray("data can") << command("CRC", ACKENQ) + Script{send(ACK), expect(CAN), silence()};
    // The literal is cut after \x03 because a hex escape takes in every hex digit that follows:
    // \x036e would be read as one character. The repeat after NAK has the normal 6E again.
    QTest::newRow("small hex letters")
        << 2 << false << QByteArray("data lowerhex")
        << command("AP", ACKENQ, 2) + Script{send(ACK), expect("\x02" + status + "\x03" "6e\r"), send(NAK)}
               + Script{expect(frame(status, 2)), send(ACK), expect(EOT)};
    // The silence between the 6E and the NAK is what proves that the CR is missing; an expect
    // alone would leave a late CR unread for the next step.
    QTest::newRow("no final CR")
        << 2 << false << QByteArray("data nocr")
        << command("AP", ACKENQ, 2) + Script{send(ACK), expect("\x02" + status + "\x03" "6E"), silence(), send(NAK)}
               + Script{expect(frame(status, 2)), send(ACK), expect(EOT)};
    // The split rows check content only: an expect reads by count, so it joins the two pieces
    // again whatever the gap. The length of the gap is measured in splitGap().
    QTest::newRow("split data frame, short gap")
        << 1 << false << QByteArray("data split gap 40") << command("CRC", ACKENQ) + takeData(dr);
    QTest::newRow("split data frame, long gap")
        << 1 << false << QByteArray("data split gap 200") << command("CRC", ACKENQ) + takeData(dr);
    // The block that is cut here is ACK ENQ, so the two characters come 100 ms apart and the
    // exchange must still go on from the ENQ.
    QTest::newRow("split answer to EOT")
        << 1 << false << QByteArray("eot split gap 100") << command("CRC", ACKENQ) + takeData(dr);
    // The place "data" covers announced frames as well as the answers to commands.
    QTest::newRow("bad BCC in an announcement")
        << 1 << false << QByteArray("data badbcc")
        << Script{control("remove"), expect(ENQ), send(ACK), expect(ScriptedHost::badFrame("DH0")), send(NAK)}
               + Script{expect(frame("DH0")), send(ACK), expect(EOT), send(ACK)};
    QTest::newRow("garbage for ACK") << 1 << false << QByteArray("enq garbage")
                                     << Script{send(ENQ), expectOther()} + command("ST", ACK);
    QTest::newRow("garbage for the data frame")
        << 1 << false << QByteArray("data garbage") << command("CRC", ACKENQ) + Script{send(ACK), expectOther()};
    // A hang-up ends the exchange that was open: after the reconnect the host begins again with
    // ENQ.
    QTest::newRow("hang-up at the frame")
        << 1 << false << QByteArray("frame hangup")
        << Script{send(ENQ), expect(ACK), send(frame("ST")), expectHangUp(), reconnect()} + command("ST", ACK);
    QTest::newRow("hang-up for the data frame")
        << 1 << false << QByteArray("data hangup")
        << command("CRC", ACKENQ) + Script{send(ACK), expectHangUp(), reconnect()} + command("CRC", ACKENQ)
               + takeData(dr);
    // Faults at different places wait side by side. They are armed here with EOT first and yet
    // strike in the order in which the exchange reaches their places: first the ENQ, then the EOT.
    QTest::newRow("faults armed from the control line")
        << 1 << false << QByteArray()
        << Script{control("fault eot nak 1"), control("fault enq noanswer")}
               + Script{send(ENQ), silence(), send(ENQ), expect(ACK), send(frame("ST")), expect(ACK), send(EOT),
                        expect(NAK)}
               + command("ST", ACK);
}

// QFETCH looks up the row of the test function that is running, so roads() called from here gets
// the rows of faults_data().
void TestSimLine::faults()
{
    roads();
}

// The host's speed and stop bits are varied against the unit's line. The two rows that match show
// that the silence of the others comes from the mismatch and not from an unusual setting.
void TestSimLine::mismatchedLineGetsNoAnswer_data()
{
    QTest::addColumn<QByteArray>("unitLine");
    QTest::addColumn<int>("hostBaud");
    QTest::addColumn<int>("hostStopBits");
    QTest::addColumn<bool>("answered");

    QTest::newRow("host faster") << QByteArray("9600,e,7,1") << 19200 << 1 << false;
    QTest::newRow("host slower") << QByteArray("9600,e,7,1") << 1200 << 1 << false;
    QTest::newRow("host with 2 stop bits") << QByteArray("9600,e,7,1") << 9600 << 2 << false;
    QTest::newRow("unit with 2 stop bits") << QByteArray("19200,n,8,2") << 19200 << 1 << false;
    QTest::newRow("both at 19200 with 2 stop bits") << QByteArray("19200,n,8,2") << 19200 << 2 << true;
    QTest::newRow("both at 2400") << QByteArray("2400,o,7,1") << 2400 << 1 << true;
}

// A pseudo-terminal hands over the bytes whatever speed is set, so a mismatch has to be found from
// the settings and acted out by the unit as silence.
void TestSimLine::mismatchedLineGetsNoAnswer()
{
    QFETCH(QByteArray, unitLine);
    QFETCH(int, hostBaud);
    QFETCH(int, hostStopBits);
    QFETCH(bool, answered);

    UnitConfig config;
    config.lineSettings = unitLine;
    SimulatedUnit unit(config);
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath(), hostBaud, hostStopBits));
    if (answered) {
        host.send(ENQ);
        QCOMPARE(host.read(1), ACK);
    } else {
        // Not even an announcement goes out on a mismatched line.
        QVERIFY(unit.removeCard());
        // If the announcement had gone out despite the mismatch, its ENQ would be among the
        // collected bytes. One check thus covers both the card event and the answer to the host's
        // ENQ.
        host.send(ENQ);
        QCOMPARE(host.collect(quietMs), QByteArray());
        const QList<TranscriptEntry> entries = unit.transcript();
        QVERIFY(!entries.isEmpty());
        // The block is recorded though it was not answered, and its note names the host's speed,
        // so the transcript explains the silence.
        QCOMPARE(entries.last().block, ENQ);
        QVERIFY(entries.last().note.contains(QString::number(hostBaud)));
    }
}

// The host keeps its line open and changes the settings between blocks: silent at 19200, answered
// at 9600, silent again with 2 stop bits. A unit that read the settings once, when the host came,
// would fail at the second or third step. The last ENQ would be answered on a matching line, since
// an ENQ restarts an exchange.
void TestSimLine::hostSettingsReadAtEachBlock()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath(), 19200, 1));
    host.send(ENQ);
    QCOMPARE(host.collect(quietMs), QByteArray());
    QVERIFY(host.setLine(9600, 1));
    host.send(ENQ);
    QCOMPARE(host.read(1), ACK);
    QVERIFY(host.setLine(9600, 2));
    host.send(ENQ);
    QCOMPARE(host.collect(quietMs), QByteArray());
}

void TestSimLine::announcementWaitsForAHost()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    // The event is raised while nobody has the line open, so it has to be kept and not written
    // into a terminal without a reader.
    QVERIFY(unit.removeCard());
    QTest::qWait(quietMs); // nobody listens: the unit keeps its news

    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    // The host has sent nothing yet: opening the line is enough to bring the kept announcement.
    QCOMPARE(host.read(1), ENQ);
    host.send(ACK);
    QCOMPARE(host.read(int(frame("DH0").size())), frame("DH0"));

    // The host goes away before it took the frame: the news was not
    // delivered, so the next host hears it again.
    host.close();
    // Gives the unit time to see that the host is gone. Without the pause the new open could pass
    // for the old host still being there.
    QTest::qWait(quietMs);
    QVERIFY(host.open(unit.devicePath()));
    runScript(unit, host, Script{expect(ENQ)} + takeData("DH0"));

    // An answer that the host left unread when it went away does not greet
    // the next host.
    host.send(ENQ);
    // Long enough for the ACK to be written; it stays unread in the terminal until the host
    // closes.
    QTest::qWait(100);
    host.close();
    QTest::qWait(quietMs);
    QVERIFY(host.open(unit.devicePath()));
    QCOMPARE(host.collect(quietMs), QByteArray());
    host.send(ENQ);
    QCOMPARE(host.read(1), ACK);
}

void TestSimLine::announcementLeavesTheLineQuiet()
{
    // News that comes during a command waits for the command's end and then
    // for quiet well beyond the host's 80 ms block end, so that the host never
    // takes the unit's last answer and its ENQ for one block.
    SimulatedUnit unit;
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    // Stops short of the EOT so that the test can send it itself and take the time.
    runScript(unit, host, Script{send(ENQ), expect(ACK), send(frame("ST")), expect(ACK), control("remove")});
    // Timed from before the EOT went out: the unit's ACK to it comes after,
    // and the quiet after that.
    const qint64 sentAt = host.send(EOT);
    // The two characters are read one by one, so that the last arrival time is that of the ENQ and
    // not of the ACK.
    QCOMPARE(host.read(1), ACK);
    QCOMPARE(host.read(1), ENQ);
    // Nanoseconds to milliseconds. The local name hides the file's quietMs constant for the rest
    // of this test.
    const double quietMs = (host.lastArrivalNs() - sentAt) / 1e6;
    // Ten percent is allowed for timing: at least 180 ms of the 200, which is still more than
    // twice the host's block end of 80 ms.
    QVERIFY2(quietMs >= 0.9 * 200, qPrintable(QString::number(quietMs)));
}

void TestSimLine::dataDroppedWithoutAck()
{
    // After ACK ENQ the unit waits 1000 ms for the host's ACK; later, its data is gone.
    SimulatedUnit unit;
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    // 2500 ms is well beyond the unit's wait, and the silence also shows that the unit says
    // nothing when it gives up. Had the data been kept, the late ACK would fetch the frame.
    runScript(unit, host, command("CRC", ACKENQ) + Script{silence(2500), send(ACK), silence()});
}

// Three lines with different character times, so that an interval fixed for one speed or one
// number of bits would not pass all of them.
void TestSimLine::pacing_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("9600,e,7,1") << QByteArray("9600,e,7,1");
    QTest::newRow("2400,n,8,1") << QByteArray("2400,n,8,1");
    QTest::newRow("19200,o,8,2") << QByteArray("19200,o,8,2");
}

void TestSimLine::pacing()
{
    QFETCH(QByteArray, line);

    // Tracks that make the Read answer a block of 100 characters:
    // STX, "DR", 40 + 1 + 30 + 1 + 23 characters, ETX, BCC.
    UnitConfig config;
    config.lineSettings = line;
    config.tracks = {{QByteArray(40, 'A'), QByteArray(30, '1'), QByteArray(23, '2')}};
    // The expected time is worked out from the same text that sets the unit's line: speed, parity,
    // data bits, stop bits.
    const QList<QByteArray> fields = line.split(',');
    const int baud = fields[0].toInt();
    const int stopBits = fields[3].toInt();
    // A start bit, the data bits, a parity bit unless the parity is "n", and the stop bits.
    // 9600,e,7,1 gives 1 + 7 + 1 + 1 = 10 bits or 1.04 ms a character; 19200,o,8,2 gives 12 bits
    // or 0.625 ms.
    const int bits = 1 + fields[2].toInt() + (fields[1] == "n" ? 0 : 1) + stopBits;
    const double characterMs = 1000.0 * bits / baud;

    SimulatedUnit unit(config);
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath(), baud, stopBits));
    runScript(unit, host, command("CRC", ACKENQ));

    // The clock starts when the ACK is sent and ends with the arrival of the last of the 100
    // characters, so the reaction delay is included. That only makes the time longer, which a
    // lower bound allows.
    const qint64 sentAt = host.send(ACK);
    const QByteArray block = host.read(100);
    QCOMPARE(block.size(), 100);
    const double elapsedMs = (host.lastArrivalNs() - sentAt) / 1e6;
    qInfo("100 characters at %s: %.1f ms (%.1f ms of line time)", line.constData(), elapsedMs, 100 * characterMs);
    // For 9600,e,7,1 the block takes 104.2 ms of line time and must not be complete before 93.7
    // ms; for 2400,n,8,1 it is 416.7 and 375 ms.
    QVERIFY2(elapsedMs >= 0.9 * 100 * characterMs, qPrintable(QString::number(elapsedMs)));
}

void TestSimLine::reactionDelay_data()
{
    QTest::addColumn<int>("delayMs");

    QTest::newRow("default") << 5;
    QTest::newRow("slow unit") << 150;
}

void TestSimLine::reactionDelay()
{
    QFETCH(int, delayMs);

    UnitConfig config;
    config.reactionDelayMs = delayMs;
    SimulatedUnit unit(config);
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    const qint64 sentAt = host.send(ENQ);
    QCOMPARE(host.read(1), ACK);
    // The ACK ends one character time after the delay.
    const double elapsedMs = (host.lastArrivalNs() - sentAt) / 1e6;
    // 1.04 ms is one character of 10 bits at 9600. For the default row the bound is 0.9 * 6.04 =
    // 5.4 ms, for the slow unit 0.9 * 151.04 = 135.9 ms.
    QVERIFY2(elapsedMs >= 0.9 * (delayMs + 1.04), qPrintable(QString::number(elapsedMs)));

    // A changed delay holds from the next answer on.
    unit.setReactionDelay(200);
    // Continues the exchange that the ENQ above opened, so the running unit has to use the new
    // delay without a restart or a new ENQ.
    const qint64 again = host.send(frame("ST"));
    QCOMPARE(host.read(1), ACK);
    QVERIFY((host.lastArrivalNs() - again) / 1e6 >= 0.9 * 200);
}

void TestSimLine::splitGap_data()
{
    QTest::addColumn<int>("gapMs");

    QTest::newRow("below the host's 80 ms") << 40;
    QTest::newRow("above the host's 80 ms") << 150;
}

// Measures the pause inside a split frame and checks that the pieces join to the whole. The fault
// is filled in field by field here instead of being parsed from its text.
void TestSimLine::splitGap()
{
    QFETCH(int, gapMs);

    SimulatedUnit unit;
    QVERIFY(unit.start());
    Fault fault;
    fault.kind = FaultKind::SplitBlock;
    fault.place = FaultPlace::DataFrame;
    fault.gapMs = gapMs;
    QVERIFY(unit.armFault(fault));
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    runScript(unit, host, command("AP", ACKENQ));

    const QByteArray whole = frame("DAS22HC000");
    // The frame has 13 characters: STX, ten of text, ETX and BCC. Whole-number division puts 6 in
    // the first piece and leaves 7 for the second.
    const int firstPiece = int(whole.size() / 2);
    const qint64 sentAt = host.send(ACK);
    QCOMPARE(host.read(firstPiece), whole.left(firstPiece));
    // One character is read by itself so that the last arrival time is that of the second piece's
    // beginning, not of its end.
    QCOMPARE(host.read(1), whole.mid(firstPiece, 1));
    // The second piece's first character comes after the first piece, the
    // pause and its own character time.
    const double characterMs = 10000.0 / 9600;
    const double elapsedMs = (host.lastArrivalNs() - sentAt) / 1e6;
    // With a gap of 40 ms: 40 + 7 * 1.04 = 47.3 ms, of which 90 percent, 42.6 ms, must have
    // passed.
    QVERIFY2(elapsedMs >= 0.9 * (gapMs + (firstPiece + 1) * characterMs), qPrintable(QString::number(elapsedMs)));
    QCOMPARE(host.read(int(whole.size()) - firstPiece - 1), whole.mid(firstPiece + 1));

    // The transcript shows the two pieces as blocks of their own.
    const QList<TranscriptEntry> entries = unit.transcript();
    QCOMPARE(entries.at(entries.size() - 2).block, whole.left(firstPiece));
    QCOMPARE(entries.last().block, whole.mid(firstPiece));
    // Both times are the unit's own, in microseconds, so the full gap is asked for here without
    // the ten percent: 40000 for a gap of 40 ms.
    QVERIFY(entries.last().timeUs - entries.at(entries.size() - 2).timeUs >= qint64(gapMs) * 1000);
}

void TestSimLine::hangUpAndReconnect()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    // Kept as a copy, because the path is compared after the reconnect and looked for on the disk
    // after the stop.
    const QString path = unit.devicePath();
    ScriptedHost host;
    QVERIFY(host.open(path));
    host.send(ENQ);
    QCOMPARE(host.read(1), ACK);

    unit.hangUp();
    QVERIFY(!unit.isLineUp());
    // Both sides have to see the hang-up: the unit reports its line as down, and the host finds
    // its open terminal gone.
    QVERIFY(host.waitForHangUp());
    QVERIFY(unit.status().contains(QLatin1String("closed")));

    QString error;
    QVERIFY2(unit.reconnect(&error), qPrintable(error));
    QVERIFY(unit.isLineUp());
    // The path stays the same over a reconnect, so a host that was told the path once can open it
    // again.
    QCOMPARE(unit.devicePath(), path);
    QVERIFY(host.open(path));
    runScript(unit, host, command("CRC", ACKENQ) + takeData("DR" + sampleTracks()));

    unit.stop();
    QVERIFY(!QFileInfo::exists(path)); // the link and its folder go with the unit
}

void TestSimLine::hostLeavingDropsItsExchange()
{
    // The unit answers 3 s after a block. A host that leaves before the
    // answer takes its exchange with it: the next host, which comes 1 s
    // later (time for the unit to see the first one gone), hears nothing of
    // it, and its own ENQ gets its own ACK.
    UnitConfig config;
    config.reactionDelayMs = 3000;
    SimulatedUnit unit(config);
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    host.send(ENQ);
    // Time for the ENQ to reach the unit; the answer is then still almost 3 s away when the host
    // leaves.
    QTest::qWait(100);
    host.close();
    QTest::qWait(1000);
    QVERIFY(host.open(unit.devicePath()));
    // The dropped answer would be due 3 s after the ENQ. The new host is there from about 1.1 s
    // and listens for 4 s, so it would see the answer if it came; read() gives back an empty array
    // when the time runs out.
    QCOMPARE(host.read(1, 4000), QByteArray());
    host.send(ENQ);
    // The wait has to be longer than the reaction delay of 3 s, with room for a loaded machine.
    QCOMPARE(host.read(1, 10000), ACK);
}

void TestSimLine::endlessBlockIsBounded()
{
    // A host that writes without a pause: the unit judges its block once it
    // is 1 MiB long (ignored, the unit being idle), and answers afterwards.
    SimulatedUnit unit;
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    const QByteArray chunk(64 * 1024, 'x');
    // 24 chunks of 64 KiB are 1572864 bytes or 1.5 MiB, more than one block may hold, so the unit
    // has to cut the stream at least once.
    for (int i = 0; i < 24; ++i)
        QVERIFY(host.sendAll(chunk));
    // The pause ends the last block, so that the ENQ stands as a block of its own and is not
    // swallowed as one more byte of the stream.
    QTest::qWait(quietMs);
    host.send(ENQ);
    QCOMPARE(host.read(1), ACK);
    qsizetype received = 0;
    for (const TranscriptEntry &entry : unit.transcript()) {
        QVERIFY(entry.block.size() <= 1 << 20);
        if (entry.direction == TranscriptEntry::HostToUnit)
            received += entry.block.size();
    }
    // Cutting must lose nothing: the recorded blocks add up to the 1572864 bytes written and 1 for
    // the ENQ.
    QCOMPARE(received, 24 * chunk.size() + 1);
}

namespace {

// A peer whose next block is due far in the future, as a recording with a
// gap of years would make it; it counts how often the line looks.
class FarAheadPeer : public UnitPeer {
public:
    explicit FarAheadPeer(qint64 dueMs) : dueMs(dueMs) {}
    // The peer never has anything to send, so whatever wakes the line in this test is its own
    // timing or the host's arrival.
    QList<UnitSend> blockReceived(const QByteArray &, qint64) override { return {}; }
    void sendsDone(qint64) override {}
    QList<UnitSend> timePassed(qint64, bool) override
    {
        // Counts on the line's thread while the test's thread reads the result, hence the atomic.
        ++looks;
        return {};
    }
    // The moment never changes and never comes, so the line gets the same far deadline each time
    // it asks.
    qint64 wakeAtMs() const override { return dueMs; }
    bool waitsForQuietLine() const override { return false; }
    int reactionDelayMs() const override { return 0; }
    void tick(qint64) override {}
    void lineLost() override {}

    const qint64 dueMs;
    std::atomic<int> looks{0};
};

} // namespace

void TestSimLine::farDeadlineWaitsWithoutSpinning()
{
    // The line's thread sleeps until the peer's moment; one far away must
    // not wrap into the past and make it look again and again.
    const qint64 dueMs = 18446744073709LL;
    // In nanoseconds this moment is 18446744073709000000, just 551616 short of 2^64. Kept in a
    // signed 64-bit number it would become -551616, a moment long past. The peer is declared
    // before the line so that it outlives the line that calls it.
    FarAheadPeer peer(dueMs);
    UnitTranscript transcript;
    const UnitLineSettings settings;
    UnitLine line(settings, peer, transcript);
    QString error;
    // The line takes over the PtyHost; the test reaches the terminal afterwards through
    // devicePath() alone.
    QVERIFY2(line.start(std::make_unique<PtyHost>(settings), &error), qPrintable(error));
    ScriptedHost host; // a host is there: the line asks the peer at each turn
    QVERIFY(host.open(line.devicePath()));
    QTest::qWait(quietMs);
    line.stop();
    // A sleeping line looks once a second at most; a spinning one thousands of times.
    QVERIFY2(peer.looks < 20, qPrintable(QStringLiteral("the line looked %1 times in %2 ms").arg(peer.looks.load()).arg(quietMs)));
}

void TestSimLine::servesAnExistingDevice()
{
    // A pty pair made by someone else: the unit takes the slave as its serial
    // device, the host writes on the master.
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    // The unit opens the slave itself by its path, so the test's own descriptor for it is let go
    // first.
    pty.releaseSlave();
    const int master = pty.masterFd();

    UnitConfig config;
    config.lineSettings = "19200,n,8,2";
    SimulatedUnit unit(config);
    QString error;
    QVERIFY2(unit.startOnDevice(pty.slavePath(), &error), qPrintable(error));
    QCOMPARE(unit.devicePath(), pty.slavePath());
    termios tio = {};
    // Both ends of a pseudo-terminal share one set of line settings, so what the unit set on the
    // slave can be read from the master.
    QCOMPARE(::tcgetattr(master, &tio), 0);
    QCOMPARE(::cfgetospeed(&tio), speed_t(B19200)); // the unit set its line
    QVERIFY(tio.c_cflag & CSTOPB);

    QVERIFY(pty.writeMaster("\x05"));
    QCOMPARE(pty.readMaster(1, 5000), QByteArray("\x06"));
    unit.stop();
    pty.closeMaster();

    SimulatedUnit missing;
    // A device that cannot be opened must be reported with its path, so that the user can see
    // which one was meant.
    QVERIFY(!missing.startOnDevice(QStringLiteral("/nonexistent/tty"), &error));
    QVERIFY(error.contains(QLatin1String("/nonexistent/tty")));
}

// Checks the whole record of two commands, one without data and one with: direction, bytes and
// order of every block. The first command carries a password, which must not appear in any form.
void TestSimLine::transcriptRecordsBothWays()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    ScriptedHost host;
    QVERIFY(host.open(unit.devicePath()));
    runScript(unit, host, command("EO0000", ACK) + command("ER00", ACKENQ) + takeData("DE00,FF"));

    const QList<TranscriptEntry> entries = unit.transcript();
    // The password's four characters are recorded as four asterisks. The BCC is masked too, since
    // it is computed from them. The literal is cut after \x02 because the E that follows would
    // count as a hex digit.
    const QList<QPair<TranscriptEntry::Direction, QByteArray>> expected = {
        {TranscriptEntry::HostToUnit, ENQ},
        {TranscriptEntry::UnitToHost, ACK},
        {TranscriptEntry::HostToUnit, QByteArray("\x02" "EO****\x03*")},
        {TranscriptEntry::UnitToHost, ACK},
        {TranscriptEntry::HostToUnit, EOT},
        {TranscriptEntry::UnitToHost, ACK},
        {TranscriptEntry::HostToUnit, ENQ},
        {TranscriptEntry::UnitToHost, ACK},
        {TranscriptEntry::HostToUnit, frame("ER00")},
        {TranscriptEntry::UnitToHost, ACK},
        {TranscriptEntry::HostToUnit, EOT},
        {TranscriptEntry::UnitToHost, ACKENQ},
        {TranscriptEntry::HostToUnit, ACK},
        {TranscriptEntry::UnitToHost, frame("DE00,FF")},
        {TranscriptEntry::HostToUnit, ACK},
        {TranscriptEntry::UnitToHost, EOT},
        {TranscriptEntry::HostToUnit, ACK},
    };
    // Compared first, so that the loop can use one index for both lists.
    QCOMPARE(entries.size(), expected.size());
    qint64 before = -1;
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].direction, expected[i].first);
        QCOMPARE(entries[i].block, expected[i].second);
        QVERIFY(entries[i].timeUs >= before); // monotonic
        before = entries[i].timeUs;
    }
    // The password shows nowhere, not in the printed lines either.
    const QString printed = UnitTranscript::format(entries);
    QVERIFY(!printed.contains(QLatin1String("30 30 30 30")));
    QVERIFY(!unit.status().contains(QLatin1String("0000")));
    unit.clearTranscript();
    QVERIFY(unit.transcript().isEmpty());
}

void TestSimLine::programServesAndQuits()
{
    // The list ends with --fault and no value, so that each of the two runs can add its own fault
    // text.
    const QStringList options{QStringLiteral("--line"), QStringLiteral("19200,n,8,1"), QStringLiteral("--bcc"),
                              QStringLiteral("2"),      QStringLiteral("--cr"),        QStringLiteral("--delay"),
                              QStringLiteral("0"),      QStringLiteral("--track1"),    QStringLiteral("T1"),
                              QStringLiteral("--fault")};
    ProgramRun refused(QStringLiteral(CARDUNIT_SIM), options + QStringList{QStringLiteral("enq nak; frame noanswer 0")});
    QVERIFY(refused.start(ProcessTimeoutMs));
    // A count of 0 is refused: the program must say so and end.
    QVERIFY(refused.waitForEnd(10000));
    QCOMPARE(refused.exitCode(), 2);
    QVERIFY(refused.errors().contains("count"));

    ProgramRun program(QStringLiteral(CARDUNIT_SIM), options + QStringList{QStringLiteral("enq nak")});
    QVERIFY(program.start(ProcessTimeoutMs));
    // The program prints the device path as its first line. The test needs it to open the host's
    // side and later to see that it is gone.
    const QString path = QString::fromLocal8Bit(program.firstLine(10000));
    QVERIFY(!path.isEmpty());
    QVERIFY(QFileInfo::exists(path));

    const UnitConfig defaults;
    // --track1 replaces the first track alone; the other two are still the defaults.
    const QByteArray data = "DRT1" + sep + defaults.tracks[1] + sep + defaults.tracks[2];
    ScriptedHost host;
    QVERIFY(host.open(path, 19200, 1));
    host.send(ENQ);
    // One exchange shows that the options reached the unit: the fault and the CR in this answer,
    // mode 2 in the frames, and the given first track in the data.
    QCOMPARE(host.read(2), QByteArray("\x15\r")); // the fault from the command line, CR form
    host.send(ENQ);
    QCOMPARE(host.read(2), QByteArray("\x06\r"));
    host.send(frame("CRC", 2));
    QCOMPARE(host.read(2), QByteArray("\x06\r"));
    host.send(EOT);
    QCOMPARE(host.read(4), QByteArray("\x06\r\x05\r"));
    host.send(ACK);
    QCOMPARE(host.read(int(frame(data, 2).size())), frame(data, 2));

    // Control lines: a good one answers on standard output, a bad one on standard error.
    QVERIFY(program.write("status\nbogus\nremove\n"));
    QVERIFY(program.waitForError("error: unknown control", 10000));
    QVERIFY(program.waitForOutput("card removed", 10000));
    // Taken after "card removed" has appeared. The status line was sent before it, so its answer
    // is already in the output, and so are the transcript lines of the exchange.
    const QByteArray output = program.output();
    QVERIFY(output.contains("BCC mode 2"));
    QVERIFY(output.contains(" host 05"));     // the transcript, as hex lines
    QVERIFY(output.contains(" unit 15 0D"));

    QVERIFY(program.write("quit\n"));
    QVERIFY(program.waitForEnd(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The path must be gone after a normal end, so no dead link is left behind.
    QVERIFY(!QFileInfo::exists(path));
}

// What the program says to its command line, and how it ends: 0 for help and
// version, 2 with one line on standard error for every mistake (and then no
// device path on standard output).
void TestSimLine::programCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output"); // the start of standard output
    QTest::addColumn<QByteArray>("error");  // a part of standard error

    // An empty array where the row has nothing to expect: a run that ends with 0 must leave
    // standard error empty, and one that ends with 2 must leave standard output empty.
    const QByteArray none;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QByteArray("cardunit-sim " CARDUNIT_SIM_VERSION "\n") << none;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("Usage: ") << none;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << none << QByteArray("bogus");
    QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << 2 << none << QByteArray("'x'");
    QTest::newRow("option without its value") << QStringList{QStringLiteral("--bcc")} << 2 << none
                                              << QByteArray("--bcc");
    // The missing value is noticed at the end of the command line too, after an option that takes
    // none.
    QTest::newRow("last option without its value")
        << QStringList{QStringLiteral("--no-card"), QStringLiteral("--fault")} << 2 << none << QByteArray("--fault");
    // A mistake outweighs --version: the version is not printed, and the run ends with 2.
    QTest::newRow("version with an unknown option")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--bogus")} << 2 << none << QByteArray("bogus");
    QTest::newRow("line settings") << QStringList{QStringLiteral("--line"), QStringLiteral("9600,x,7,1")} << 2
                                   << none << QByteArray("--line: ");
    QTest::newRow("BCC mode") << QStringList{QStringLiteral("--bcc"), QStringLiteral("3")} << 2 << none
                              << QByteArray("--bcc takes 1 or 2");
    // -5 is taken as the value of --delay and refused as such, not reported as an unknown option.
    QTest::newRow("delay") << QStringList{QStringLiteral("--delay"), QStringLiteral("-5")} << 2 << none
                           << QByteArray("--delay takes milliseconds");
    QTest::newRow("fault text") << QStringList{QStringLiteral("--fault"), QStringLiteral("enq bogus")} << 2
                                << none << QByteArray("--fault: ");
    // The text is well formed but needs the hex digits and CR of mode 2, while the default is mode
    // 1; the refusal comes from the two settings together.
    QTest::newRow("mode 2 fault in mode 1") << QStringList{QStringLiteral("--fault"), QStringLiteral("data nocr")}
                                            << 2 << none << QByteArray("BCC mode 2");
    QTest::newRow("no such device") << QStringList{QStringLiteral("--device"), QStringLiteral("/nonexistent/tty")}
                                    << 2 << none << QByteArray("/nonexistent/tty");
    QTest::newRow("argument") << QStringList{QStringLiteral("extra")} << 2 << none
                              << QByteArray("unexpected argument \"extra\"");
    // U+20AC lies above U+00FF, the last Latin-1 character, so it has no single byte to go into a
    // track.
    QTest::newRow("track beyond Latin-1") << QStringList{QStringLiteral("--track1"), QStringLiteral("\u20AC")} << 2
                                          << none << QByteArray("--track1 takes Latin-1");
}

void TestSimLine::programCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    ProgramRun program(QStringLiteral(CARDUNIT_SIM), arguments);
    program.start(ProcessTimeoutMs);
    // The program reads control lines from its standard input; closing it makes clear that none
    // will come.
    program.closeInput();
    QVERIFY(program.waitForEnd(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray printed = program.output();
    const QByteArray complaint = program.errors();
    if (exitCode == 0) {
        // Only the beginning is compared, so the help text may change after "Usage: " without
        // breaking the row.
        QVERIFY2(printed.startsWith(output), printed.constData());
        QVERIFY2(complaint.isEmpty(), complaint.constData());
    } else {
        QVERIFY2(printed.isEmpty(), printed.constData()); // no device path
        QVERIFY2(complaint.startsWith("cardunit-sim: "), complaint.constData());
        QVERIFY2(complaint.contains(error), complaint.constData());
        // One newline, and that at the very end, means exactly one complete line, without usage
        // text behind it.
        QCOMPARE(complaint.count('\n'), 1); // one line
        QVERIFY(complaint.endsWith('\n'));
    }
}

// Runs the tests under a QCoreApplication, so they need no display. The moc file has to be
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
