// How a step of a run is followed and judged, without a line: the road of a
// step through the engine's line events and the typed results of their
// verdicts (the port session's ExchangeTracker), a data frame taken apart,
// and the expectations.

#include "core/frame.h"
#include "core/frameparser.h"
#include "monitor/convertcode.h"
#include "runner/divergencedetail.h"
#include "runner/stepjudge.h"
#include "session/exchangetracker.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds an event in the Idle phase, with the bytes left empty unless given. play() and finished()
// also start from it for events of other phases and then overwrite the phase, so a field set here
// reaches those events too.
LineEvent idleEvent(LineEvent::Kind kind, const QByteArray &bytes = QByteArray())
{
    LineEvent event;
    event.kind = kind;
    event.phase = LineEvent::Phase::Idle;
    event.bytes = bytes;
    return event;
}

using Outcome = ExchangeResult::Outcome;
using Step = ExchangeResult::Step;

// A name that isn't in the table gives Ok, and so does an empty one. A new outcome word has to be
// entered here before a script uses it, or its row would run as a success.
Outcome outcomeNamed(const QString &name)
{
    static const QHash<QString, Outcome> outcomes = {
        {u"ok"_s, Outcome::Ok},
        {u"no-response"_s, Outcome::NoResponse},
        {u"nak"_s, Outcome::Nak},
        {u"can"_s, Outcome::Can},
        {u"dle"_s, Outcome::Dle},
        {u"nak-overflow"_s, Outcome::NakOverflow},
        {u"bcc-overflow"_s, Outcome::BccOverflow},
        {u"unexpected"_s, Outcome::Unexpected},
        {u"no-stx"_s, Outcome::NoStx},
        {u"bcc-failed"_s, Outcome::BccFailed},
        {u"send-error"_s, Outcome::SendError},
        {u"cannot-send"_s, Outcome::CannotSend},
        {u"failed"_s, Outcome::Failed},
        {u"aborted"_s, Outcome::Aborted},
        {u"lost"_s, Outcome::Lost},
    };
    return outcomes.value(name, Outcome::Ok);
}

// An unknown word gives Step::None, which play() checks for and fails on. Step::Command has no
// word here because "end" sets it directly.
Step stepNamed(const QString &name)
{
    static const QHash<QString, Step> steps = {
        {u"frame"_s, Step::DataFrame}, {u"enq"_s, Step::UnitEnq}, {u"eot"_s, Step::UnitEot},
        {u"nak"_s, Step::UnitNak},     {u"can"_s, Step::UnitCan}, {u"ack"_s, Step::UnitAck},
        {u"empty"_s, Step::UnitEmpty},
    };
    return steps.value(name, Step::None);
}

// Wraps a result in a Verdict event of the given phase. Callers fill in step, outcome and flags
// and leave status alone, as it is worked out here.
LineEvent finished(LineEvent::Phase phase, const ExchangeResult &result)
{
    LineEvent event = idleEvent(LineEvent::Kind::Verdict);
    event.phase = phase;
    event.outcome = LineEvent::Outcome::Finished;
    event.result = result;
    // The status is derived from the finished result and set on the event's own copy. Callers must
    // therefore have set the outcome and ok before they call; a change to their result afterwards
    // doesn't reach the event.
    event.result.status = StatusOf(result);
    return event;
}

// Plays a script of the engine's doings to a watch:
//   "ack"                 the engine takes announced data up with ACK (inside SendProcess)
//   "end OUTCOME"         SendProcess ended with that outcome ("ok", "nak-overflow", "lost"...)
//   "return"              SendProcess returned
//   "rd HEX" / "sd HEX"   the receive handler got / sent a block
//   "fin STEP [OUTCOME]"  its verdict after a step of its own: "frame ok", "frame bcc-overflow",
//                         "eot ack" / "eot nak" (how the EOT was answered), "enq", "nak", "can", "empty"
//   "timeout", "lost"     the runner's wait on the road ran out; the device went away
void play(ExchangeTracker &watch, const QStringList &script)
{
    // Bytes of the latest "rd", kept across tokens because a "fin" has no bytes of its own. "sd"
    // leaves them alone, so in "rd FRAME", "sd 06", "fin frame ok" the verdict still carries the
    // frame and not the 06.
    QByteArray lastReceived;
    for (const QString &token : script) {
        const QString word = token.section(u' ', 0, 0);
        // Everything after the first space: "fin eot ack" gives "eot ack", which the fin branch
        // splits again. A token of one word leaves this empty.
        const QString rest = token.section(u' ', 1);
        if (word == u"ack") {
            LineEvent event = idleEvent(LineEvent::Kind::Sent, "\x06");
            // The phase is what tells this ACK from an "sd 06", which sends the same byte in the
            // Idle phase. The rows expect a step to stay open after "end ok" when this event came
            // before it.
            event.phase = LineEvent::Phase::DataAck;
            watch.onEvent(event);
        } else if (word == u"end") {
            ExchangeResult result;
            result.step = Step::Command;
            result.outcome = outcomeNamed(rest);
            result.ok = result.outcome == Outcome::Ok;
            // Only a lost device gets a reason here. The row for it expects this same text back as
            // the note, so the two must be changed together.
            if (result.outcome == Outcome::Lost)
                result.reason = u"Lost /dev/ttyX: the device hung up"_s;
            // The verdict goes in before the command is reported as ended. "return" makes just the
            // second call, and its row expects the tracker to take an end without a result as a
            // command that was never sent.
            watch.onEvent(finished(LineEvent::Phase::Command, result));
            watch.commandEnded();
        } else if (word == u"return") {
            watch.commandEnded();
        } else if (word == u"rd" || word == u"sd") {
            // A token such as "rd " has nothing after the space and gives an empty array, so it
            // plays the arrival of an empty block.
            const QByteArray bytes = QByteArray::fromHex(rest.toLatin1());
            if (word == u"rd")
                lastReceived = bytes;
            watch.onEvent(idleEvent(word == u"rd" ? LineEvent::Kind::Received : LineEvent::Kind::Sent, bytes));
        } else if (word == u"fin") {
            ExchangeResult result;
            result.step = stepNamed(rest.section(u' ', 0, 0));
            // On failure the macro returns from play() and not from watch(), which goes on to its
            // comparisons with the test already marked as failed.
            QVERIFY2(result.step != Step::None, qPrintable(u"bad step: "_s + token));
            const QString second = rest.section(u' ', 1);
            result.answer = lastReceived;
            // The second word is read in two ways: as an outcome after a data frame, as the answer
            // to the EOT otherwise.
            if (result.step == Step::DataFrame) {
                result.outcome = outcomeNamed(second);
                result.ok = result.outcome == Outcome::Ok;
                // The frame is handed over only when it passed. That is why the rows with a failed
                // check, such as "fin frame bcc-overflow", expect no frame although one was
                // received.
                if (result.ok)
                    result.dataFrame = lastReceived;
            } else {
                result.ok = true; // the command's success, shown again
                // True just for "ack". "fin eot nak" and "fin enq" both leave it false, so a
                // reader has to look at the step before this flag.
                result.eotTaken = second == u"ack";
            }
            watch.onEvent(finished(LineEvent::Phase::Idle, result));
        } else if (word == u"timeout") {
            // The wait in milliseconds. It comes back in the expected notes, as in "no EOT within
            // 1000 ms of the data frame".
            watch.roadTimedOut(1000);
        } else if (word == u"lost") {
            watch.lost(u"Lost /dev/ttyX: the device hung up"_s);
        } else {
            QFAIL(qPrintable(u"bad script token: "_s + token));
        }
    }
}

// Hex digits, so that it can be spliced into an "rd" token as it is. Whether the frame passes is
// not decided by these bytes in the watch rows: the word after "fin frame" says so.
const char readFrame[] = "0244523B31323F03"; // STX "DR;12?" ETX and some BCC byte

} // namespace

// Qt Test finds the tests through the private slots: a slot runs once for each row that the slot
// of the same name plus "_data" adds. A new test has to be declared here with its table, under
// matching names.
class TestStepJudge : public QObject {
    Q_OBJECT

private slots:
    void watch_data();
    void watch();
    void takeApart_data();
    void takeApart();
    void judge_data();
    void judge();
    void refusals_data();
    void refusals();
    void divergenceToTheByte_data();
    void divergenceToTheByte();
};

void TestStepJudge::watch_data()
{
    // "done" tells whether the step must be over when the script ends. An empty "note" or "frame"
    // is compared as well: it demands that there is none.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("frame");

    const QString ok = u"end ok"_s;
    const QString frame = u"rd "_s + QLatin1String(readFrame);
    const QByteArray frameBytes = QByteArray::fromHex(readFrame);
    // Streams the values in the order in which the columns were added, which Qt Test requires
    // along with the exact column types; hence the outcome is turned into a QString. Left-out
    // arguments mean no note and no data frame.
    const auto row = [](const char *name, const QStringList &script, bool done, const char *outcome,
                        const QString &note = QString(), const QByteArray &frameBytes = QByteArray()) {
        QTest::newRow(name) << script << done << QString::fromLatin1(outcome) << note << frameBytes;
    };

    row("a command without data ends with it", {ok}, true, "ok");
    row("NAK overflow", {u"end nak-overflow"_s}, true, "nak-overflow");
    row("NAK as the last answer", {u"end nak"_s}, true, "nak");
    row("CAN", {u"end can"_s}, true, "can");
    row("DLE", {u"end dle"_s}, true, "dle");
    row("no answer", {u"end no-response"_s}, true, "no-response");
    row("an answer the protocol does not allow", {u"end unexpected"_s}, true, "unexpected");
    row("a block that could not be sent", {u"end send-error"_s}, true, "send-error");
    row("a command that could not go out", {u"end cannot-send"_s}, true, "cannot-send");
    // The result's outcome and the one judged are not always the same: "failed" is expected as
    // send-error, and in the next row "aborted" as unexpected.
    row("a run-time error of the control ended the command", {u"end failed"_s}, true, "send-error");
    row("the port closed under the command", {u"end aborted"_s}, true, "unexpected");
    row("the engine's result says the device went away", {u"end lost"_s}, true, "lost",
        u"Lost /dev/ttyX: the device hung up"_s);
    row("refused: no result came", {u"return"_s}, true, "unexpected",
        u"the command was not sent: an exchange was running"_s);
    // The outcome already reads ok while the step is still open, so the outcome alone does not
    // show that a step is over.
    row("announced data: the command alone does not end the step", {u"ack"_s, ok}, false, "ok");
    // The full road: the ACK announces data, the command ends, the frame arrives and passes, then
    // EOT (04) comes and is answered with ACK (06). The step is over at "fin eot ack"; the row
    // below stops before the EOT and must still be in progress.
    row("announced data: frame, check, EOT answered with ACK",
        {u"ack"_s, ok, frame, u"sd 06"_s, u"fin frame ok"_s, u"rd 04"_s, u"sd 06"_s, u"fin eot ack"_s}, true, "ok",
        QString(), frameBytes);
    row("the frame passed, the EOT is still to come", {u"ack"_s, ok, frame, u"sd 06"_s, u"fin frame ok"_s}, false,
        "ok", QString(), frameBytes);
    row("the unit's own ENQ on the road does not end it",
        {u"ack"_s, ok, u"rd 05"_s, u"sd 06"_s, u"fin enq"_s, frame, u"fin frame ok"_s, u"rd 04"_s, u"sd 06"_s,
         u"fin eot ack"_s},
        true, "ok", QString(), frameBytes);
    row("an ACK of the unit on the road does not end it",
        {u"ack"_s, ok, u"rd 06"_s, u"fin ack"_s, frame, u"fin frame ok"_s, u"rd 04"_s, u"fin eot ack"_s}, true,
        "ok", QString(), frameBytes);
    // The host sends NAK, NAK and CAN (15, 15, 18) before the verdict comes. One verdict covers
    // the whole check with its repeats, so the script has a single "fin".
    row("the data frame failed its check three times",
        {u"ack"_s, ok, frame, u"sd 15"_s, u"sd 15"_s, u"sd 18"_s, u"fin frame bcc-overflow"_s}, true,
        "bcc-overflow");
    row("no repeat after a NAK", {u"ack"_s, ok, frame, u"sd 15"_s, u"fin frame no-response"_s}, true,
        "no-response");
    // The block is "ABC" and ETX with no 02 in front. The verdict says no-stx, and the step is
    // expected to report it as unexpected.
    row("a data frame without STX", {u"ack"_s, ok, u"rd 41424303"_s, u"fin frame no-stx"_s}, true, "unexpected");
    row("a lone NAK as the repeat", {u"ack"_s, ok, frame, u"sd 15"_s, u"rd 15"_s, u"fin frame nak"_s}, true, "nak");
    row("lost during the data frame check", {u"ack"_s, ok, frame, u"sd 15"_s, u"fin frame lost"_s}, true, "lost");
    // The same "timeout" gives two notes, depending on how far the road had got: here no frame has
    // come yet, while in the next row the frame has passed and the EOT is missing. There the frame
    // must be kept although the step failed.
    row("no data frame within ResponseWait", {u"ack"_s, ok, u"timeout"_s}, true, "no-response",
        u"no data frame within 1000 ms of the ACK"_s);
    row("no EOT within ResponseWait", {u"ack"_s, ok, frame, u"fin frame ok"_s, u"timeout"_s}, true, "no-response",
        u"no EOT within 1000 ms of the data frame"_s, frameBytes);
    row("EOT in place of the data frame", {u"ack"_s, ok, u"rd 04"_s, u"sd 15"_s, u"fin eot nak"_s}, true,
        "unexpected", u"the unit sent EOT before the data frame"_s);
    row("NAK in place of the data frame", {u"ack"_s, ok, u"rd 15"_s, u"fin nak"_s}, true, "nak",
        u"the unit sent NAK instead of the data frame"_s);
    row("CAN in place of the data frame", {u"ack"_s, ok, u"rd 18"_s, u"fin can"_s}, true, "can",
        u"the unit sent CAN instead of the data frame"_s);
    // The space after "rd" matters: the token still splits into the word and an empty rest, which
    // plays as a block of no bytes.
    row("an empty block in place of the data frame", {u"ack"_s, ok, u"rd "_s, u"fin empty"_s}, true, "unexpected",
        u"an empty block instead of the data frame"_s);
    // The frame itself was good, so it is still expected in the exchange; only the outcome and the
    // note tell of the refused EOT.
    row("the EOT answered with NAK",
        {u"ack"_s, ok, frame, u"fin frame ok"_s, u"rd 04"_s, u"sd 15"_s, u"fin eot nak"_s}, true, "unexpected",
        u"the unit's EOT was answered with NAK"_s, frameBytes);
    // The order is the point: the loss comes first, and the command's later no-response must
    // replace neither the outcome nor the note.
    row("lost during the command: the command's end does not undo it", {u"lost"_s, u"end no-response"_s}, true,
        "lost", u"Lost /dev/ttyX: the device hung up"_s);
    row("lost on the road", {u"ack"_s, ok, u"lost"_s}, true, "lost", u"Lost /dev/ttyX: the device hung up"_s);
}

void TestStepJudge::watch()
{
    QFETCH(QStringList, script);

    ExchangeTracker watch;
    // The step has to be opened before the first event of the script is played.
    watch.begin();
    play(watch, script);
    QTEST(!watch.inProgress(), "done");
    QTEST(outcomeName(watch.exchange().outcome), "outcome");
    QTEST(watch.exchange().note, "note");
    QTEST(watch.exchange().dataFrame.dataFrame, "frame");
}

void TestStepJudge::takeApart_data()
{
    QTest::addColumn<quint8>("bccMode");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fields");

    // Two separators, 1F, cut the data into three fields. The first two characters are the code
    // and belong to no field.
    QTest::newRow("three tracks, one-byte BCC") << quint8(1) << QByteArray("DR%B1?\x1f;2?\x1f;3?") << QByteArray("DR")
                                                << QByteArray("%B1?\x1f;2?\x1f;3?") << 3;
    // "V@" makes the block check an ETX itself: the end of the text is found
    // from the BCC field, not from the last ETX.
    QTest::newRow("a BCC that is an ETX") << quint8(1) << QByteArray("DRV@") << QByteArray("DR") << QByteArray("V@")
                                          << 1;
    QTest::newRow("two hex digits and CR") << quint8(2) << QByteArray("DE10,FF") << QByteArray("DE")
                                           << QByteArray("10,FF") << 1;
    // Empty data still counts as one field, an empty one, not as none.
    QTest::newRow("a code alone") << quint8(2) << QByteArray("DA") << QByteArray("DA") << QByteArray() << 1;
}

void TestStepJudge::takeApart()
{
    QFETCH(quint8, bccMode);
    QFETCH(QByteArray, text);

    FramingSettings framing;
    framing.BCCMode = bccMode;
    // Frame and parser get the same settings. The length of the BCC field depends on the mode, and
    // the parser needs it to find where the text ends.
    const QByteArray frame = MakeSendData(text, framing);
    // Checks the premise of that row. The XOR runs 44 with 52 = 16, with 56 = 40, with 40 = 00,
    // and the ETX makes it 03, so the frame ends in 03 03. The tag must stay equal to the row's
    // name, or the check is silently skipped.
    if (QTest::currentDataTag() == QByteArrayView("a BCC that is an ETX"))
        QCOMPARE(frame.right(2), QByteArray("\x03\x03"));
    const ParsedFrame taken = ParseFrame(frame, framing);
    QTEST(taken.code, "code");
    QTEST(taken.data, "data");
    // The cast is needed because QTEST compares with the column's exact type, int, while size()
    // returns a wider one.
    QTEST(int(taken.fields(framing.DataSeparator).size()), "fields");
}

void TestStepJudge::judge_data()
{
    QTest::addColumn<QString>("expectation"); // outcome, then response code, data pattern, "verify"
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("frameText"); // STX-less text of the data frame; empty: no frame
    QTest::addColumn<QStringList>("problems");

    const QByteArray tracks("DR%B1?\x1f;2?\x1f;3?");
    QTest::newRow("ok as expected") << u"ok"_s << u"ok"_s << QByteArray() << QStringList{};
    QTest::newRow("a failure as expected") << u"nak-overflow"_s << u"nak-overflow"_s << QByteArray() << QStringList{};
    QTest::newRow("another outcome") << u"ok"_s << u"no-response"_s << QByteArray()
                                     << QStringList{u"expected ok, got no-response"_s};
    // The data starts after the code, so with response DE a pattern such as ^10, is held against
    // "10,7F" and not against "DE10,7F".
    QTest::newRow("the response code") << u"ok DW"_s << u"ok"_s << tracks
                                       << QStringList{u"expected the response DW, got \"DR\""_s};
    QTest::newRow("a response but no data frame")
        << u"ok DR"_s << u"ok"_s << QByteArray()
        << QStringList{u"expected the response DR, the command returned no data frame"_s};
    QTest::newRow("the data matches") << u"ok DE ^10,"_s << u"ok"_s << QByteArray("DE10,7F") << QStringList{};
    QTest::newRow("the data does not match")
        << u"ok DE ^10,"_s << u"ok"_s << QByteArray("DEE05") << QStringList{u"the data \"E05\" does not match ^10,"_s};
    // The dashes leave response and data pattern unchecked. Fields count from 1: field 2 is ";2?"
    // and matches, field 3 is ";3?" and misses ^;9, field 4 lies past the three there are.
    // Problems are compared in order, so they must come by field number.
    QTest::newRow("fields: one missing, one off")
        << u"ok - - field2=^;2 field3=^;9 field4=x"_s << u"ok"_s << tracks
        << QStringList{u"field 3 \";3?\" does not match ^;9"_s, u"field 4 is missing: the data has 3"_s};
    // The slash at the end makes a third, empty track. The read has ";3?" there and still no
    // problem is expected.
    QTest::newRow("verify: the tracks written, the empty one not compared")
        << u"ok DR - verify=%B1?/;2?/"_s << u"ok"_s << tracks << QStringList{};
    QTest::newRow("verify: one track differs")
        << u"ok DR - verify=%B1?/;7?/;3?"_s << u"ok"_s << tracks
        << QStringList{u"track 2 reads \";2?\", \";7?\" was written"_s};
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1fb"
    // would be read as one escape, not as 1F and "b".
    QTest::newRow("verify: a track missing from the read")
        << u"ok DR - verify=a/b/c"_s << u"ok"_s << QByteArray("DRa\x1f" "b")
        << QStringList{u"track 3 is missing from the read, \"c\" was written"_s};
}

namespace {

// Judges a step written as the judge table writes it; missed gets the
// expectation that missed.
QStringList judged(const QString &expectation, const QString &outcome, const QByteArray &frameText,
                   const Refusal &refused, QString *missed)
{
    StepExpectation expect;
    WrittenTracks written;
    // Words are cut at spaces, so no pattern in a row can contain one.
    const QStringList words = expectation.split(u' ');
    // qFatal and not QVERIFY, because the Qt Test macros return without a value and this function
    // has to return a list.
    if (!outcomeFromName(words.at(0), &expect.outcome))
        qFatal("no outcome in the row");
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word == u"-")
            continue;
        // The second word is the response by its place; later words are told apart by how they
        // start. A row that checks only fields therefore needs a "-" here first.
        if (i == 1) {
            expect.response = word.toLatin1();
        } else if (word.startsWith(u"field")) {
            // Takes one digit as the number, so fields 1 to 9 can be written: "field2=^;2" gives 2
            // and "^;2". The pattern runs from the first "=" to the end and may hold further "="
            // signs.
            expect.fieldPatterns.insert(word.mid(5, 1).toInt(), word.section(u'=', 1));
        } else if (word.startsWith(u"verify=")) {
            expect.verifyWritten = true;
            // split() keeps empty parts, so "%B1?/;2?/" gives three tracks with the last one
            // empty. A track that contains a slash can't be written this way.
            for (const QString &track : word.mid(7).split(u'/'))
                written.tracks << track.toLatin1();
        } else {
            // Any other word is the data pattern. A pattern that begins with "field" or "verify="
            // would be taken by the branches above.
            expect.dataPattern = word;
        }
    }

    FramingSettings framing;
    StepEnd end;
    if (!outcomeFromName(outcome, &end.outcome))
        qFatal("no outcome in the row");
    // An empty text stands for a step without a data frame, and end.frame then keeps its default.
    end.hasFrame = !frameText.isEmpty();
    // The text goes through real framing and parsing, so the judge sees code and data split as
    // they would be from a received block. The same settings supply the separator passed to
    // judgeStep().
    if (end.hasFrame)
        end.frame = ParseFrame(MakeSendData(frameText, framing), framing);
    return judgeStep(expect, refused, end, framing.DataSeparator, written, missed);
}

} // namespace

void TestStepJudge::judge()
{
    QFETCH(QString, expectation);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, frameText);
    QString missed;
    // An empty Refusal is passed, so these rows test the step's own expectation alone. What missed
    // is collected but compared in refusals().
    QTEST(judged(expectation, outcome, frameText, Refusal(), &missed), "problems");
}

void TestStepJudge::refusals_data()
{
    // The outcome is not a column: refusals() plays each row with ok, since a refusal arrives in a
    // data frame of an exchange that itself went well.
    QTest::addColumn<QString>("expectation"); // as in the judge table
    QTest::addColumn<QByteArray>("frameText");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("missed");

    // The simulated unit answers a command it refuses with DA and E and two digits.
    QTest::newRow("ok with a refusal answer fails") << u"ok"_s << QByteArray("DAE03")
                                                    << QStringList{u"the unit refused the command: DA \"E03\""_s}
                                                    << u"refused"_s;
    QTest::newRow("ok with a status answer passes") << u"ok"_s << QByteArray("DAS2") << QStringList{} << QString();
    // The refusal names its code: a read whose data starts with E is no refusal.
    QTest::newRow("ok with another code's data that matches passes")
        << u"ok"_s << QByteArray("DRE0123") << QStringList{} << QString();
    QTest::newRow("ok without a data frame passes") << u"ok"_s << QByteArray() << QStringList{} << QString();
    QTest::newRow("a step that expects the refusal passes")
        << u"ok DA ^E03"_s << QByteArray("DAE03") << QStringList{} << QString();
    // One problem is expected, not two: where the step names its own response and data, the
    // mismatch is reported and the refusal isn't added to it.
    QTest::newRow("a step that expects another answer fails by that alone")
        << u"ok DA ^S2"_s << QByteArray("DAE03") << QStringList{u"the data \"E03\" does not match ^S2"_s} << u"data"_s;
    QTest::newRow("the response that missed is its type")
        << u"ok DR"_s << QByteArray("DAE03") << QStringList{u"expected the response DR, got \"DA\""_s} << u"response"_s;
    QTest::newRow("an outcome that missed: the outcome that came")
        << u"nak"_s << QByteArray("DAS2") << QStringList{u"expected nak, got ok"_s} << u"ok"_s;
}

void TestStepJudge::refusals()
{
    QFETCH(QString, expectation);
    QFETCH(QByteArray, frameText);
    Refusal refused;
    // A refusal needs both parts, the code DA and data that starts with E. "DAS2" fails the second
    // and "DRE0123" the first, so neither counts as one.
    refused.response = "DA";
    refused.dataPattern = u"^E"_s;
    QString missed;
    // This must run before the next comparison, because the call inside it is what fills missed.
    QTEST(judged(expectation, u"ok"_s, frameText, refused, &missed), "problems");
    QTEST(missed, "missed");
}

void TestStepJudge::divergenceToTheByte_data()
{
    QTest::addColumn<QByteArray>("sentText");     // framed with STX, ETX and BCC
    QTest::addColumn<QByteArray>("recordedText");
    QTest::addColumn<QString>("where");           // the third line; empty: none

    // Bytes count from 1 and the STX is byte 1, so the first character of the text is byte 2 of
    // the frame. There R (52) stands against A (41).
    QTest::newRow("another command") << QByteArray("RS") << QByteArray("AP")
                                     << u"first difference at byte 2 (the command text, its byte 1): 52 where the recording has 41"_s;
    // STX, "CWC", "%B1?" and the separator take bytes 1 to 9, so ";17?" begins at byte 10 and its
    // third character is byte 12: 7 (37) against 5 (35).
    QTest::newRow("a Write's second track")
        << QByteArray("CWC%B1?\x1f;17?\x1f") << QByteArray("CWC%B1?\x1f;15?\x1f")
        << u"first difference at byte 12 (track 2, its byte 3): 37 where the recording has 35"_s;
    // The literals are split after \x1f because F is a hex digit and would otherwise be drawn into
    // the escape.
    QTest::newRow("a parameter's field") << QByteArray("EW10\x1f" "FF") << QByteArray("EW10\x1f" "FE")
                                         << u"first difference at byte 8 (field 2, its byte 2): 46 where the recording has 45"_s;
    // Named where the recording has it.
    QTest::newRow("a shorter parameter") << QByteArray("ER1") << QByteArray("ER10")
                                         << u"first difference at byte 5 (the command text, its byte 4): 03 where the recording has 30"_s;

}

void TestStepJudge::divergenceToTheByte()
{
    QFETCH(QByteArray, sentText);
    QFETCH(QByteArray, recordedText);
    QFETCH(QString, where);
    const FramingSettings framing;
    const QByteArray sent = MakeSendData(sentText, framing);
    const QByteArray recorded = MakeSendData(recordedText, framing);
    const QStringList lines = divergenceDetail(sent, recorded, framing);
    // Comes first because a failure here ends the test, which keeps the at() calls below within
    // the list.
    QCOMPARE(lines.size(), 3);
    // The expected hex comes from ConvertCode() itself, so this checks the label and the bytes
    // shown, not how the hex is laid out.
    QCOMPARE(lines.at(0), u"host sent:  "_s + QString::fromLatin1(ConvertCode(sent, "HEX")));
    QCOMPARE(lines.at(1), u"recording:  "_s + QString::fromLatin1(ConvertCode(recorded, "HEX")));
    QCOMPARE(lines.at(2), where);
}

// Runs the tests with a core application and no GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStepJudge)
#include "tst_stepjudge.moc"
