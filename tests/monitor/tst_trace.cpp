// The session's trace: records made from line events, kept whole past the
// memory budget; the trace as text; and as JSON Lines: a record's line, the
// round trip of a session's records, writing as the session goes (each record
// on disk at once), and files that are not traces, truncated or hold bad
// fields.

#include "monitor/eventrecord.h"
#include "monitor/sessiontrace.h"
#include "monitor/tracefile.h"
#include "monitor/tracetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks RecordOfEvent, SessionTrace, TraceText, RecordWords, TraceJsonLine and the trace file
// reader and writer against literal expected texts and records. Helpers at the top build records
// and step markers, and slots ending in _data fill tables of rows that the slot of the same name
// fetches one at a time. Files go into a temporary folder shared by the slots, so file names there
// must not clash; tests that list a whole folder make one of their own. Q_DECLARE_METATYPE lets a
// TraceRecord be a column of those tables, and the toString below prints one when a comparison
// fails.
Q_DECLARE_METATYPE(TraceRecord)

namespace QTest {
// QCOMPARE calls this for both sides of a failed comparison, so a mismatch shows as two JSON
// lines. Qt Test frees the returned text with delete[], which is why it is a qstrdup copy and not
// a pointer into the temporary QByteArray. The specialization has to stand before the first
// QCOMPARE of two records.
template <>
char *toString(const TraceRecord &record)
{
    return qstrdup(TraceJsonLine(record).constData());
}
} // namespace QTest

namespace {

// A clockMs of -1 stands for no time of day. A literal passed for bytes or note is measured up to
// its first NUL, so bytes that contain 00 have to come from fromHex or from a QByteArray built
// with a size. Fields without a parameter, such as line, verdict and failed, keep their defaults
// and are set by the caller.
TraceRecord record(qint64 timeMs, int clockMs, TraceRecord::Direction direction, const QByteArray &bytes,
                   const QByteArray &note)
{
    TraceRecord r;
    r.timeMs = timeMs;
    r.clockMs = clockMs;
    r.direction = direction;
    r.bytes = bytes;
    r.note = note;
    return r;
}

// A short session: ENQ, its ACK, a frame, no answer, the verdict.
QList<TraceRecord> session()
{
    using D = TraceRecord::Direction;
    // All 256 codes, 00 included, so the round trip fails if any byte is lost or changed on its
    // way through the hex digits. The counter is an int because a char could not count to 256.
    const QByteArray everyByte = [] {
        QByteArray all;
        for (int code = 0; code < 256; ++code)
            all.append(char(code));
        return all;
    }();
    // The list is built anew on each call with equal content, so tests may call session() again
    // instead of keeping a copy. The last two records probe the limits: one has no time of day and
    // a note full of characters that JSON must escape, the other has a time beyond 32 bits, the
    // last millisecond of a day (86399999 is 23:59:59.999) and neither bytes nor note.
    return {
        record(0, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3"),
        record(12, 50587262, D::Received, "\x06", "<ACK> accepted"),
        record(13, 50587263, D::Sent, QByteArray::fromHex("02435243035" "1"), "<STX> \"CRC\" Read\n<ETX> BCC 51 good"),
        record(1013, 50588263, D::Verdict, QByteArray(), "no answer in 1000 ms"),
        record(2000, -1, D::Received, everyByte, "quotes \" backslash \\ tab \t CR \r Latin-1 \xE9\xFF"),
        record(Q_INT64_C(9000000000), 86399999, D::Received, QByteArray(), QByteArray()),
    };
}

// A step's marker of a run's trace.
TraceRecord marker(qint64 timeMs, int clockMs, StepMarker::Phase phase, const QString &title, qint64 ordinal,
                   const QString &result = QString(), const QString &outcome = QString(),
                   const QString &missed = QString(), const QStringList &problems = QStringList())
{
    // The marker is filled as a plain value first because the record holds it as a shared pointer
    // to const, which allows no change afterwards. A record parsed back from its line has a marker
    // object of its own, so comparing records has to go by what the marker holds and not by the
    // pointer.
    StepMarker step;
    step.phase = phase;
    step.title = title;
    step.ordinal = ordinal;
    step.result = result;
    step.outcome = outcome;
    step.missed = missed;
    step.problems = problems;
    TraceRecord r;
    r.timeMs = timeMs;
    r.clockMs = clockMs;
    r.direction = TraceRecord::Direction::Step;
    r.step = std::make_shared<const StepMarker>(step);
    return r;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // WriteOnly truncates, so each row of badFile() can reuse one path without leftovers of the
    // row before. A failed QVERIFY leaves only this helper: the test is marked as failed, but its
    // caller runs on. The content reaches the disk when the QFile is destroyed at the end, before
    // the caller reads it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A complete line without its line break, so that rows can choose what follows it. It parses
// without error, and the rows that count good records depend on that.
const QByteArray goodLine = "{\"time\":5,\"direction\":\"sent\",\"bytes\":\"05\",\"note\":\"\"}";

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot's _data partner
// first to fill its table. Q_OBJECT in a .cpp file needs the generated tst_trace.moc included at
// the end, or the slots have no meta-object.
class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void recordForEvent_data();
    void recordForEvent();
    void keepsEveryRecordPastTheMemoryBudget();
    void traceText();
    void traceTextWithStepMarkers();
    void recordWords_data();
    void recordWords();
    void jsonLine_data();
    void jsonLine();
    void roundTrip();
    void writerPutsEachRecordOnDiskAtOnce();
    void writerRefusesAPathItCannotWrite();
    void writerKeepsAnExistingTraceUnlessToldToOverwrite();
    void writerCutsAtTheSizeAndKeepsTheNewestPieces();
    void writerWithoutASizeNeverCuts();
    void writerKeepsThePiecesOfAnEarlierTrace();
    void traceSize_data();
    void traceSize();
    void badFile_data();
    void badFile();
    void missingFile();

private:
    // Lives as long as the test object and is not emptied between slots. A writer refuses a file
    // that exists, so a test that opens one here needs a name no earlier slot has used, and the
    // names "absent.jsonl" and "no-such-folder" must stay unused.
    QTemporaryDir m_dir;
};

// Expected clock values follow from the origin that recordForEvent() sets, where event time 1000
// is 50587250 ms after midnight. An event at 1012 is therefore expected at 50587262 and one at
// 2000 at 50588250.
void TestTrace::recordForEvent_data()
{
    using D = TraceRecord::Direction;
    QTest::addColumn<LineEvent>("event");
    QTest::addColumn<TraceRecord>("record");

    // attempt and retryMax do not become fields of the record; they show up only in the words of
    // the note, "attempt 2 of 3".
    LineEvent enq;
    enq.kind = LineEvent::Kind::Sent;
    enq.phase = LineEvent::Phase::Command;
    enq.timeMs = 1012;
    enq.bytes = "\x05";
    enq.attempt = 2;
    enq.retryMax = 3;
    QTest::newRow("a block, its note") << enq << record(1012, 50587262, D::Sent, "\x05", "<ENQ> attempt 2 of 3");

    // The literal is split after \x02 and \x1f because a hex escape would otherwise swallow the
    // following D or 5 as more digits. The byte 1F parts the data into "1234" and "5". The last
    // byte is the XOR of everything after STX up to and including ETX: 44, 52, 31, 32, 33, 34, 1F,
    // 35 and 03 give 3B, hence "BCC 3B good".
    LineEvent frame;
    frame.kind = LineEvent::Kind::Received;
    frame.timeMs = 1000;
    frame.bytes = QByteArray("\x02" "DR1234\x1f" "5\x03\x3b");
    QTest::newRow("a frame, a note of lines")
        << frame
        << record(1000, 50587250, D::Received, frame.bytes,
                  "<STX> \"DR\" Read response\ndata 1 of 2: \"1234\" (4)\ndata 2 of 2: \"5\" (1)\n<ETX> BCC 3B good");

    LineEvent plain;
    plain.kind = LineEvent::Kind::Verdict;
    plain.timeMs = 2000;
    // The unit's empty block: its step explains nothing and keeps the message line.
    plain.outcome = LineEvent::Outcome::Finished;
    // The two rows after this one start from copies of this event, so whatever is set here also
    // holds for them unless they change it.
    plain.ok = true;
    plain.result.step = ExchangeResult::Step::UnitEmpty;
    plain.result.ok = true;
    plain.result.status = StatusOf(plain.result);
    TraceRecord plainRecord = record(2000, 50588250, D::Verdict, QByteArray(), "Status : Command and response OK");
    plainRecord.verdict = TraceRecord::VerdictKind::Finished;
    QTest::newRow("a verdict without a note: its message line") << plain << plainRecord;

    // A verdict with a line of its own: the monitor shows it always, the note adds nothing.
    LineEvent bcc = plain;
    // Only the outcome differs from the plain verdict; ok and the result still say success. The
    // expected failed flag therefore has to come from the outcome, and the note stays empty
    // instead of repeating the message line.
    bcc.outcome = LineEvent::Outcome::BccError;
    TraceRecord bccRecord = record(2000, 50588250, D::Verdict, QByteArray(), "");
    bccRecord.line = "   <BCC Error>";
    bccRecord.verdict = TraceRecord::VerdictKind::BccError;
    bccRecord.failed = true;
    QTest::newRow("a bad block check: its line") << bcc << bccRecord;

    LineEvent lost = plain;
    lost.outcome = LineEvent::Outcome::PortLost;
    // Both parts of the loss, port and reason, are expected in the line, joined as "Port lost:
    // port: reason". The copied result still reads as success, yet none of its words may reach the
    // note.
    lost.loss = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("the device hung up")};
    TraceRecord lostRecord = record(2000, 50588250, D::Verdict, QByteArray(), "");
    lostRecord.line = "Port lost: /dev/ttyUSB0: the device hung up";
    // Typed, so that a replay plays it as the hang-up it was.
    lostRecord.verdict = TraceRecord::VerdictKind::PortLost;
    lostRecord.outcome = "lost";
    QTest::newRow("the port lost: its line") << lost << lostRecord;
}

void TestTrace::recordForEvent()
{
    QFETCH(LineEvent, event);
    QFETCH(TraceRecord, record);
    BlockClock clock;
    // The origin pairs a time of the event clock with a time of day. It is set before the
    // conversion because the record's clockMs is counted from it: 1012 - 1000 + 50587250 =
    // 50587262.
    clock.setOrigin(1000, 50587250);
    QCOMPARE(RecordOfEvent(event, FramingSettings(), clock), record);
}

void TestTrace::keepsEveryRecordPastTheMemoryBudget()
{
    // The payloads alone come to 500 * 50 = 25000 bytes against the 4000 given here, so the trace
    // cannot hold them all in memory. Raising the budget or shortening the payloads could let the
    // test pass without any record being moved out.
    SessionTrace trace(4000);
    QList<TraceRecord> appended;
    for (int i = 0; i < 500; ++i) {
        // Time and note are unique to each record, so a swapped, doubled or dropped one shows up
        // as a difference. The fill byte runs through all values, beginning with fifty NULs, so
        // records moved out have to keep binary content as it is.
        const TraceRecord r = record(i, -1, i % 2 ? TraceRecord::Direction::Received : TraceRecord::Direction::Sent,
                                     QByteArray(50, char(i)), "note " + QByteArray::number(i));
        trace.append(r);
        appended << r;
    }
    // Checked first, so that trouble with the temporary file is reported in its own words and not
    // as a puzzling count.
    QCOMPARE(trace.error(), QString());
    QCOMPARE(trace.size(), qsizetype(500));
    // Most went to the temporary file; none is lost, the order holds.
    QVERIFY2(trace.recordsInMemory() < 100, qPrintable(QString::number(trace.recordsInMemory())));
    const QList<TraceRecord> all = trace.records();
    // Comparing the sizes first keeps the index in the loop within both lists; a failed QCOMPARE
    // returns from the test at this point.
    QCOMPARE(all.size(), appended.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        QVERIFY2(all.at(i) == appended.at(i), qPrintable(QString::number(i)));
}

void TestTrace::traceText()
{
    using D = TraceRecord::Direction;
    const QList<TraceRecord> records = {
        record(0, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3"),
        record(12, 50587262, D::Received, "\x06", "<ACK> accepted"),
        record(13, 50587263, D::Sent, QByteArray::fromHex("024352430351"), "<STX> \"CRC\" Read\n<ETX> BCC 51 good"),
        record(1013, 50588263, D::Verdict, QByteArray(), "no answer in 1000 ms"),
        // The gap counts from the block before; the verdict between is no block.
        record(1500, -1, D::Received, QByteArray::fromHex("00FF0D0A"), QByteArray()),
    };
    // The first block has spaces where later ones have their gap, which keeps SD and RD in one
    // column. A record without a time of day gets dashes of the same width, and its gap still
    // counts from timeMs: 1500 - 13 = 1487 ms, printed as +1.487.
    const QByteArray expected = "14:03:07.250         SD:05\n"
                                "   <ENQ> attempt 1 of 3\n"
                                "14:03:07.262  +0.012 RD:06\n"
                                "   <ACK> accepted\n"
                                "14:03:07.263  +0.001 SD:02 43 52 43 03 51\n"
                                "   <STX> \"CRC\" Read\n"
                                "   <ETX> BCC 51 good\n"
                                "   no answer in 1000 ms\n"
                                "--:--:--.---  +1.487 RD:00 FF 0D 0A\n";
    QCOMPARE(TraceText(records), expected);

    // Nothing is cut: a block of 100,000 bytes is all there.
    const QByteArray big(100000, 'A');
    const QByteArray text = TraceText({record(0, -1, D::Received, big, QByteArray())});
    // The parts are the column of time and gap (12 + 9 characters), the three of "RD:", then three
    // characters for each byte less the space after the last one, and the line break: 300024 in
    // all. The empty note adds no line.
    QCOMPARE(text.size(), 21 + 3 + 100000 * 3 - 1 + 1);
}

void TestTrace::traceTextWithStepMarkers()
{
    using D = TraceRecord::Direction;
    using P = StepMarker::Phase;
    // The first block follows a marker and still has no gap. An end marker yields its result with
    // the outcome in brackets, and its problems follow on indented lines like those of a note.
    // Marker lines carry no time of their own.
    const QList<TraceRecord> records = {
        marker(0, 50587250, P::Start, u"1 Reset"_s, 1),
        record(0, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3"),
        record(1000, 50588250, D::Verdict, QByteArray(), "no answer in 1000 ms"),
        marker(1000, 50588250, P::End, u"1 Reset"_s, 1, u"fail"_s, u"no-response"_s, u"no-response"_s,
               {u"expected ok, got no-response"_s}),
        // The gap counts from the block before; markers are no blocks.
        marker(1100, 50588350, P::Start, u"2 Read (1/2)"_s, 2),
        record(1100, 50588350, D::Sent, "\x05", QByteArray()),
    };
    QCOMPARE(TraceText(records), QByteArray("---- step 1 Reset started ----\n"
                                            "14:03:07.250         SD:05\n"
                                            "   <ENQ> attempt 1 of 3\n"
                                            "   no answer in 1000 ms\n"
                                            "---- step 1 Reset ended: fail (no-response) ----\n"
                                            "   expected ok, got no-response\n"
                                            "---- step 2 Read (1/2) started ----\n"
                                            "14:03:08.350  +1.100 SD:05\n"));
}

void TestTrace::recordWords_data()
{
    using D = TraceRecord::Direction;
    QTest::addColumn<TraceRecord>("record");
    QTest::addColumn<QString>("words");

    // Takes the record by value, so it can set the one field record() has no parameter for and
    // hand the changed copy on within a single row.
    const auto withLine = [](TraceRecord r, const QByteArray &line) {
        r.line = line;
        return r;
    };
    // RecordWords makes one line out of several: the line break within a note becomes "; ".
    QTest::newRow("a block's note of two lines")
        << record(0, -1, D::Received, "\x02" "00\x03\x03", "<STX> \"00\" OK <ETX> BCC 03 good\ndata 1 of 2: \"A\" (1)")
        << u"<STX> \"00\" OK <ETX> BCC 03 good; data 1 of 2: \"A\" (1)"_s;
    QTest::newRow("a block without a note") << record(0, -1, D::Sent, "\x05", QByteArray()) << QString();
    // The indent belongs to the monitor's display, so it is expected to be gone from the words.
    QTest::newRow("a verdict's line alone")
        << withLine(record(0, -1, D::Verdict, QByteArray(), QByteArray()), "   <BCC Error>") << u"<BCC Error>"_s;
    // With both present the line comes first and the note after it, joined by the same "; " that
    // parts the lines of a note.
    QTest::newRow("a verdict's line and its note")
        << withLine(record(0, -1, D::Verdict, QByteArray(), "the cause"), "Port lost: /dev/ttyX: gone")
        << u"Port lost: /dev/ttyX: gone; the cause"_s;
    // The CR LF within the message comes out as " / ", unlike the bare line feed of a note's own
    // lines, so the two kinds of break can still be told apart.
    QTest::newRow("a message line of two lines")
        << record(0, -1, D::Verdict, QByteArray(), "message line: Status : NAK\r\nsecond") << u"message line: Status : NAK / second"_s;
    // The trace keeps its words as Latin-1 (the reader takes "\u00e9" as the byte E9).
    QTest::newRow("a Latin-1 letter") << record(0, -1, D::Verdict, QByteArray(), "caf\xe9") << u"caf\u00e9"_s;
}

void TestTrace::recordWords()
{
    QFETCH(TraceRecord, record);
    QFETCH(QString, words);
    QCOMPARE(RecordWords(record), words);
}

void TestTrace::jsonLine_data()
{
    using D = TraceRecord::Direction;
    QTest::addColumn<TraceRecord>("record");
    QTest::addColumn<QByteArray>("line");

    // The lines are compared as text, so the order of the keys and the absence of spaces are fixed
    // here as well. 50587250 ms is 14 h, 3 min and 7.250 s, hence the clock "14:03:07.250".
    QTest::newRow("sent, with the time of day")
        << record(1234, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3")
        << QByteArray(R"({"time":1234,"clock":"14:03:07.250","direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"})");
    // A clockMs of -1 leaves the "clock" key out altogether. Hex digits are upper case, and the
    // line feed in the note is written as \n, so that a record stays on one line of the file.
    QTest::newRow("received, no time of day, high codes")
        << record(7, -1, D::Received, "\x02\xE9\xFF", "two\nlines")
        << QByteArray(R"({"time":7,"direction":"received","bytes":"02E9FF","note":"two\nlines"})");
    // A clockMs of 0 is midnight and has to be written, so the test for a missing time must not
    // treat 0 like -1. The Latin-1 byte E9 leaves as the two UTF-8 bytes C3 A9 and has to come
    // back as the single byte E9.
    QTest::newRow("verdict, escapes and Latin-1")
        << record(0, 0, D::Verdict, QByteArray(), "\"q\" \\ \x01 \xE9")
        << QByteArray("{\"time\":0,\"clock\":\"00:00:00.000\",\"direction\":\"verdict\",\"bytes\":\"\","
                      "\"note\":\"\\\"q\\\" \\\\ \\u0001 \xC3\xA9\"}");
    // "monitor" appears only when the record has a line; the rows above, with none, lack the key.
    // "note" on the other hand is written even when empty.
    TraceRecord lost = record(9, -1, D::Verdict, QByteArray(), QByteArray());
    lost.line = "Port lost: /dev/ttyUSB0";
    QTest::newRow("verdict with its monitor line")
        << lost << QByteArray(R"({"time":9,"direction":"verdict","bytes":"","note":"","monitor":"Port lost: /dev/ttyUSB0"})");

    // A step's markers take the form of a verdict without bytes or note, so
    // that a reader that knows no markers passes over them as over a verdict.
    using P = StepMarker::Phase;
    // The raw strings use the delimiter x because the title ends in a bracket followed by a quote,
    // which would close a plain raw string in the middle of the JSON.
    QTest::newRow("a step's start marker")
        << marker(1210, 50588460, P::Start, u"3 Read (2/10)"_s, 3)
        << QByteArray(R"x({"time":1210,"clock":"14:03:08.460","direction":"verdict","bytes":"","note":"",)x"
                      R"x("step":"start","title":"3 Read (2/10)","ordinal":3})x");
    QTest::newRow("a step's end marker, how it missed")
        << marker(1390, -1, P::End, u"3 Read (2/10)"_s, 3, u"fail"_s, u"nak"_s, u"nak"_s,
                  {u"expected ok, got nak"_s, u"track 2 reads \";1?\""_s})
        << QByteArray(R"x({"time":1390,"direction":"verdict","bytes":"","note":"","step":"end","title":"3 Read (2/10)",)x"
                      R"x("ordinal":3,"result":"fail","outcome":"nak","missed":"nak",)x"
                      R"x("problems":["expected ok, got nak","track 2 reads \";1?\""]})x");
    // Empty outcome and missed are left out of the line instead of being written as empty texts,
    // and reading the line back must give empty texts again.
    QTest::newRow("the end of a step whose command never went out")
        << marker(5, -1, P::End, u"1 Reset"_s, 1, u"skipped"_s, QString(), QString(), {u"interrupted"_s})
        << QByteArray(R"x({"time":5,"direction":"verdict","bytes":"","note":"","step":"end","title":"1 Reset",)x"
                      R"x("ordinal":1,"result":"skipped","problems":["interrupted"]})x");
    // A title is the sequence file's text, any of Unicode; a lone surrogate
    // (which no UTF-8 holds) as its escape, so that it reads back the same.
    QTest::newRow("a title beyond Latin-1")
        << marker(0, -1, P::Start, u"2 Lesen \u00e9\u20ac \U0001F600 "_s + QChar(0xD800) + u" \u0001 \\ \"x\"\n"_s, 9007199254740991)
        << QByteArray("{\"time\":0,\"direction\":\"verdict\",\"bytes\":\"\",\"note\":\"\",\"step\":\"start\","
                      "\"title\":\"2 Lesen \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80 \\ud800 \\u0001 \\\\ \\\"x\\\"\\n\","
                      "\"ordinal\":9007199254740991}");
}

void TestTrace::jsonLine()
{
    QFETCH(TraceRecord, record);
    QFETCH(QByteArray, line);
    // Every row serves both directions: the record must give exactly this line, and the line must
    // give the same record back. A field that is written but not read, or read wrongly, fails in
    // the second half.
    QCOMPARE(TraceJsonLine(record), line);
    TraceRecord back;
    QString whatIsWrong;
    QVERIFY2(ParseTraceJsonLine(line, &back, &whatIsWrong), qPrintable(whatIsWrong));
    QCOMPARE(back, record);
}

void TestTrace::roundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("session.jsonl"));
    QString error;
    // Built once and handed to both ways of writing, so the byte comparison at the end does not
    // depend on two calls giving equal headers.
    const TraceHeader header = TraceHeader::current(LineSettings(), 1);
    QVERIFY2(WriteTraceFile(path, header, session(), &error), qPrintable(error));
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.records.size(), session().size());
    for (qsizetype i = 0; i < read.records.size(); ++i)
        QVERIFY2(read.records.at(i) == session().at(i), qPrintable(QString::number(i)));

    // Written record by record, the file is the same.
    const QString streamed = m_dir.filePath(QStringLiteral("streamed.jsonl"));
    TraceFileWriter writer;
    QVERIFY(writer.open(streamed));
    QVERIFY(writer.writeHeader(header));
    for (const TraceRecord &r : session())
        QVERIFY(writer.write(r));
    // Closing the writer comes before its file is opened for the comparison, so nothing it might
    // still do on closing is missed.
    writer.close();
    QFile a(path), b(streamed);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
}

void TestTrace::writerPutsEachRecordOnDiskAtOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("live.jsonl"));
    TraceFileWriter writer;
    QVERIFY(writer.open(path));
    // The whole file is read again after each write, so each pass also shows that earlier records
    // are still intact. No header was written, and the reader accepts that without an error.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writer.write(session().at(i)));
        // Another reader sees it while the writer still holds the file open.
        const TraceReadResult read = ReadTraceFile(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.records.size(), i + 1);
        QCOMPARE(read.records.last(), session().at(i));
    }
}

void TestTrace::writerRefusesAPathItCannotWrite()
{
    // Opening a file does not create its folder, so the missing folder makes the open fail on any
    // platform, whatever the user's rights.
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/trace.jsonl"));
    TraceFileWriter writer;
    QVERIFY(!writer.open(path));
    QVERIFY(!writer.isOpen());
    QVERIFY2(writer.errorString().startsWith(QStringLiteral("cannot write the trace to ") + path + QStringLiteral(": ")),
             qPrintable(writer.errorString()));
    // A writer that failed to open must answer a write with false, since a session may go on
    // handing it records.
    QVERIFY(!writer.write(session().first()));

    QString error;
    // Writing a whole trace in one call has to report the same failure in the same words as the
    // writer does.
    QVERIFY(!WriteTraceFile(path, TraceHeader(), session(), &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot write the trace to ") + path), qPrintable(error));
}

void TestTrace::writerKeepsAnExistingTraceUnlessToldToOverwrite()
{
    const QString path = m_dir.filePath(QStringLiteral("yesterday.jsonl"));
    QString error;
    QVERIFY2(WriteTraceFile(path, TraceHeader(), session().mid(0, 2), &error), qPrintable(error));
    TraceFileWriter writer;
    QVERIFY(!writer.open(path));
    // Lets a caller tell a file that is already there, where overwriting is a choice, from other
    // failures to open.
    QVERIFY(writer.refusedExisting());
    QCOMPARE(writer.errorString(), QStringLiteral("cannot write the trace to ") + path + QStringLiteral(": the file exists"));
    QCOMPARE(ReadTraceFile(path).records.size(), 2);

    // The same writer object is used again after its refusal, so a failed open must leave it fit
    // for another. The single record found afterwards shows that the old content was replaced and
    // not added to.
    QVERIFY2(writer.open(path, OutputStream::Existing::Overwrite), qPrintable(writer.errorString()));
    QVERIFY(writer.write(session().at(2)));
    QVERIFY(writer.close());
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.records.size(), 1);
    QCOMPARE(read.records.first(), session().at(2));
}

namespace {

// A record of its own number: its time, and its bytes filling it to some
// 200 bytes of JSON.
TraceRecord numbered(int number)
{
    // 80 bytes become 160 hex digits and the keys make up the rest. The mask keeps the fill byte
    // within 0 to 127, which fits a char whether it is signed or not. The time is the record's
    // number, which numbersIn() relies on.
    TraceRecord record;
    record.timeMs = number;
    record.direction = TraceRecord::Direction::Received;
    record.bytes = QByteArray(80, char(number & 0x7f));
    return record;
}

// The numbered records of a piece, in order, and its verdicts' notes.
QList<qint64> numbersIn(const TraceReadResult &piece, QStringList *notes)
{
    // The direction is enough to part the two kinds: numbered() makes only received records, so a
    // verdict in a piece must be a note the writer put in when it cut.
    QList<qint64> numbers;
    for (const TraceRecord &record : piece.records) {
        if (record.direction == TraceRecord::Direction::Verdict)
            *notes << QString::fromUtf8(record.note);
        else
            numbers << record.timeMs;
    }
    return numbers;
}

} // namespace

void TestTrace::writerCutsAtTheSizeAndKeepsTheNewestPieces()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.jsonl"));
    TraceRotation rotation;
    rotation.maxBytes = TraceRotation::MinBytes;
    // keep counts the pieces besides the file being written, so two cut pieces and the live file
    // are expected, three files in all.
    rotation.keep = 2;
    TraceFileWriter writer;
    writer.setRotation(rotation);
    QVERIFY2(writer.open(path), qPrintable(writer.errorString()));
    const TraceHeader header = TraceHeader::current(LineSettings(), 1);
    QVERIFY(writer.writeHeader(header));
    constexpr int Records = 2000; // some 400 KB: six cuts
    for (int number = 0; number < Records; ++number)
        QVERIFY2(writer.write(numbered(number)), qPrintable(writer.errorString()));
    QVERIFY2(writer.close(), qPrintable(writer.errorString()));

    // The exact list also shows that nothing else is left behind; QDir::Hidden is there so that a
    // hidden leftover would be seen too. A higher number means an older piece.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("bench.1.jsonl"), QStringLiteral("bench.2.jsonl"), QStringLiteral("bench.jsonl")}));
    // Oldest first, the pieces kept hold the newest records without a gap,
    // each piece whole with its header, and no bigger than the size but for
    // the record of its cut.
    QList<qint64> numbers;
    for (const QString &name : {QStringLiteral("bench.2.jsonl"), QStringLiteral("bench.1.jsonl"), QStringLiteral("bench.jsonl")}) {
        const QString piece = folder.filePath(name);
        // The 300 bytes above the limit leave room for the closing record a cut adds, some 200
        // bytes at most with its note.
        QVERIFY2(QFileInfo(piece).size() <= rotation.maxBytes + 300, qPrintable(name));
        const TraceReadResult read = ReadTraceFile(piece);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QVERIFY(read.hasHeader);
        QCOMPARE(read.header, header);
        QStringList notes;
        numbers += numbersIn(read, &notes);
        // The live file has not been cut, so it alone is excused from the closing note. The note
        // names bench.jsonl because that is always where the trace goes on at the moment of a cut.
        if (name != QStringLiteral("bench.jsonl"))
            QVERIFY2(notes.last() == QStringLiteral("the trace is cut here (--trace-max): it goes on in bench.jsonl"),
                     qPrintable(notes.join(u'|')));
        // Even bench.2.jsonl is expected to name bench.1.jsonl: the note was written when the
        // piece before it had just taken that name, and later renaming does not touch the text.
        // This holds only while there are enough cuts for the very first piece, which continues
        // nothing, to be gone.
        QVERIFY2(notes.first().startsWith(QStringLiteral("the trace goes on from bench.1.jsonl (cut ")),
                 qPrintable(notes.join(u'|')));
    }
    QCOMPARE(numbers.last(), qint64(Records - 1));
    // The numbers of all three files stand in one list, so a step of exactly 1 also covers the
    // seams, where a record could be lost or written twice.
    for (qsizetype i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), numbers.at(i - 1) + 1);
    QVERIFY(numbers.first() > 0); // the oldest pieces went
}

void TestTrace::writerWithoutASizeNeverCuts()
{
    QTemporaryDir folder;
    // The default keeps every record in the one file.
    const QString path = folder.filePath(QStringLiteral("whole.jsonl"));
    TraceFileWriter writer;
    QVERIFY2(writer.open(path), qPrintable(writer.errorString()));
    QVERIFY(writer.writeHeader(TraceHeader()));
    for (int number = 0; number < 2000; ++number)
        QVERIFY(writer.write(numbered(number)));
    QVERIFY(writer.close());
    // As many records as in the cutting test, but no rotation set. One file and exactly 2000
    // records also show that no notes of a cut were slipped in.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("whole.jsonl")});
    QCOMPARE(ReadTraceFile(path).records.size(), 2000);
}

void TestTrace::writerKeepsThePiecesOfAnEarlierTrace()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.jsonl"));
    // bench.jsonl itself is free; only a numbered piece is there. With keep at 3 that number is
    // one the new writer could reach itself, and its cuts would then overwrite the old piece.
    const QString older = folder.filePath(QStringLiteral("bench.3.jsonl"));
    QString error;
    QVERIFY2(WriteTraceFile(older, TraceHeader(), session().mid(0, 2), &error), qPrintable(error));
    TraceRotation rotation;
    rotation.maxBytes = TraceRotation::MinBytes;
    rotation.keep = 3;
    TraceFileWriter writer;
    writer.setRotation(rotation);
    QVERIFY(!writer.open(path));
    QVERIFY(writer.refusedExisting());
    // The message names the piece that stands in the way, not the path asked for, so the user can
    // see which file is meant.
    QCOMPARE(writer.errorString(), QStringLiteral("cannot write the trace to %1: the file exists").arg(older));
    QVERIFY(!QFileInfo::exists(path));
    // Overwriting replaces the whole earlier trace, its pieces with it.
    QVERIFY2(writer.open(path, OutputStream::Existing::Overwrite), qPrintable(writer.errorString()));
    QVERIFY(writer.close());
    QVERIFY(!QFileInfo::exists(older));
}

void TestTrace::traceSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes"); // 0: refused

    QTest::newRow("bytes") << "1000000" << qint64(1000000);
    // The suffixes count in steps of 1024, so 64K is 65536 and not 64000. They are taken in either
    // case, as the row "g" shows.
    QTest::newRow("K") << "64K" << qint64(64 * 1024);
    QTest::newRow("M") << "100M" << qint64(100) * 1024 * 1024;
    QTest::newRow("MiB") << "100MiB" << qint64(100) * 1024 * 1024;
    QTest::newRow("g") << "2g" << qint64(2) * 1024 * 1024 * 1024;
    QTest::newRow("T") << "1T" << (qint64(1) << 40);
    // 1K is well formed, 1024 bytes, but below the least size allowed, so it is refused for its
    // value and not its form.
    QTest::newRow("too small") << "1K" << qint64(0);
    QTest::newRow("no number") << "M" << qint64(0);
    QTest::newRow("negative") << "-5M" << qint64(0);
    QTest::newRow("a word") << "lots" << qint64(0);
    // The digits alone fit in 64 bits; times 2^40 they come to about 1.1e27, past the 9.2e18 a
    // qint64 holds. The overflow has to be noticed before the product is used.
    QTest::newRow("beyond any disk") << "999999999999999T" << qint64(0);
}

void TestTrace::traceSize()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    qint64 parsed = 0;
    QString error;
    // One comparison covers both kinds of row, as an expected size of 0 means refusal. A refusal
    // must also name the option and repeat the text as it was given.
    QCOMPARE(ParseTraceSize(text, &parsed, &error), bytes > 0);
    if (bytes > 0)
        QCOMPARE(parsed, bytes);
    else
        QVERIFY2(error.startsWith(QStringLiteral("--trace-max ") + text + QStringLiteral(": ")), qPrintable(error));
}

void TestTrace::badFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("goodRecords");
    QTest::addColumn<QString>("error"); // after "FILE:"; a trailing "*" matches any end

    // Rows that put this in front of a bad line expect 2 good records: reading stops at the error
    // but keeps what came before it.
    const QByteArray two = goodLine + "\n" + goodLine + "\n";
    QTest::newRow("empty file") << QByteArray() << 0 << QString();
    QTest::newRow("blank lines are passed over") << "\n" + goodLine + "\n  \n" + goodLine + "\n" << 2 << QString();
    QTest::newRow("last line without its line break") << two + goodLine << 3 << QString();
    QTest::newRow("plain text") << QByteArray("SD:05\r\nRD:06\r\n") << 0 << QStringLiteral("1: not JSON: *");
    // The message for a cut-off end is for a last line that is not whole JSON. A missing line
    // break alone is no fault, as the row above shows, and a complete object with a bad field gets
    // the message for that field.
    QTest::newRow("truncated last line") << two + "{\"time\":12,\"direction\":\"se" << 2
                                         << QStringLiteral("3: cut off: the last line ends in the middle of a record (not JSON: *");
    QTest::newRow("not an object") << two + "[1,2]\n" << 2 << QStringLiteral("3: not a JSON object");
    QTest::newRow("bad hex digit")
        << two + "\n{\"time\":5,\"direction\":\"sent\",\"bytes\":\"050G\"}\n" << 2
        << QStringLiteral("4: \"bytes\" is not hex: 'G' at character 4");
    QTest::newRow("odd hex digits") << QByteArray("{\"time\":5,\"direction\":\"sent\",\"bytes\":\"050\"}") << 0
                                    << QStringLiteral("1: \"bytes\" is not hex: an odd number of digits (3)");
    QTest::newRow("bytes missing") << QByteArray("{\"time\":5,\"direction\":\"sent\"}") << 0
                                   << QStringLiteral("1: \"bytes\" is missing");
    QTest::newRow("bytes a number") << QByteArray("{\"time\":5,\"direction\":\"sent\",\"bytes\":5}") << 0
                                    << QStringLiteral("1: \"bytes\" is not a text of hex digits");
    QTest::newRow("time missing") << QByteArray("{\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
                                  << QStringLiteral("1: \"time\" is missing");
    QTest::newRow("time not whole") << QByteArray("{\"time\":1.5,\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
                                    << QStringLiteral("1: \"time\" is not a whole number of ms");
    QTest::newRow("time beyond any clock") << two + "{\"time\":1e30,\"direction\":\"sent\",\"bytes\":\"\"}\n" << 2
                                           << QStringLiteral("3: \"time\" is out of range (0 to 9007199254740991 ms)");
    QTest::newRow("time negative") << QByteArray("{\"time\":-1,\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
                                   << QStringLiteral("1: \"time\" is out of range (0 to 9007199254740991 ms)");
    // The least qint64 has no positive counterpart, so a range check that negated the value first
    // would overflow.
    QTest::newRow("time the least of 64 bits")
        << goodLine + "\n{\"time\":-9223372036854775808,\"direction\":\"sent\",\"bytes\":\"05\"}" << 1
        << QStringLiteral("2: \"time\" is out of range (0 to 9007199254740991 ms)");
    // 9007199254740991 is 2^53 - 1; beyond it a double no longer holds every whole number. The
    // line has no "note" and is still accepted, so that key is optional.
    QTest::newRow("time at the top of the range")
        << QByteArray("{\"time\":9007199254740991,\"direction\":\"sent\",\"bytes\":\"05\"}") << 1 << QString();
    QTest::newRow("time just beyond the range")
        << QByteArray("{\"time\":9007199254740992,\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
        << QStringLiteral("1: \"time\" is out of range (0 to 9007199254740991 ms)");
    QTest::newRow("time a text") << QByteArray("{\"time\":\"5\",\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
                                 << QStringLiteral("1: \"time\" is not a whole number of ms");
    // The list of directions has no word for step markers, since they are written as verdicts and
    // known by their "step" key.
    QTest::newRow("direction unknown") << QByteArray("{\"time\":5,\"direction\":\"up\",\"bytes\":\"05\"}") << 0
                                       << QStringLiteral("1: \"direction\" is not one of sent, received, verdict");
    QTest::newRow("direction missing") << QByteArray("{\"time\":5,\"bytes\":\"05\"}") << 0
                                       << QStringLiteral("1: \"direction\" is missing");
    QTest::newRow("clock not a time") << QByteArray("{\"time\":5,\"clock\":\"25:00:00.000\",\"direction\":\"sent\",\"bytes\":\"\"}")
                                      << 0 << QStringLiteral("1: \"clock\" is not a time of day hh:mm:ss.zzz");
    QTest::newRow("note not a text") << QByteArray("{\"time\":5,\"direction\":\"sent\",\"bytes\":\"\",\"note\":[]}") << 0
                                     << QStringLiteral("1: \"note\" is not a text");

    // A step's marker that is not one.
    const QByteArray verdict = "{\"time\":5,\"direction\":\"verdict\",\"bytes\":\"\",";
    const QByteArray start = verdict + "\"step\":\"start\",";
    const QByteArray end = verdict + "\"step\":\"end\",\"title\":\"1 Reset\",\"ordinal\":1,";
    QTest::newRow("a marker among the blocks")
        << goodLine + "\n" + start + "\"title\":\"1 Reset\",\"ordinal\":1}\n" + goodLine + "\n" << 3 << QString();
    QTest::newRow("step neither start nor end") << verdict + "\"step\":\"pause\",\"title\":\"1 A\",\"ordinal\":1}" << 0
                                                << QStringLiteral("1: \"step\" is not one of start, end");
    QTest::newRow("step not a text") << verdict + "\"step\":1,\"title\":\"1 A\",\"ordinal\":1}" << 0
                                     << QStringLiteral("1: \"step\" is not one of start, end");
    QTest::newRow("a marker on a block")
        << QByteArray("{\"time\":5,\"direction\":\"sent\",\"bytes\":\"\",\"step\":\"start\",\"title\":\"1 A\",\"ordinal\":1}")
        << 0 << QStringLiteral("1: a step marker (\"step\") is not a verdict without bytes");
    // Apart from its bytes this would be a complete end marker, so the bytes alone must cause the
    // refusal.
    QTest::newRow("a marker with bytes")
        << QByteArray("{\"time\":5,\"direction\":\"verdict\",\"bytes\":\"05\",\"step\":\"end\",\"title\":\"1 A\","
                      "\"ordinal\":1,\"result\":\"pass\"}")
        << 0 << QStringLiteral("1: a step marker (\"step\") is not a verdict without bytes");
    QTest::newRow("title missing") << start + "\"ordinal\":1}" << 0
                                   << QStringLiteral("1: a step marker's \"title\" is missing");
    QTest::newRow("title a number") << start + "\"title\":3,\"ordinal\":1}" << 0
                                    << QStringLiteral("1: \"title\" is not a text");
    QTest::newRow("ordinal missing") << start + "\"title\":\"1 A\"}" << 0
                                     << QStringLiteral("1: a step marker's \"ordinal\" is missing");
    QTest::newRow("ordinal zero") << start + "\"title\":\"1 A\",\"ordinal\":0}" << 0
                                  << QStringLiteral("1: \"ordinal\" is not a whole number from 1");
    QTest::newRow("ordinal not whole") << start + "\"title\":\"1 A\",\"ordinal\":1.5}" << 0
                                       << QStringLiteral("1: \"ordinal\" is not a whole number from 1");
    QTest::newRow("ordinal beyond a JSON number's whole numbers")
        << start + "\"title\":\"1 A\",\"ordinal\":9007199254740992}" << 0
        << QStringLiteral("1: \"ordinal\" is not a whole number from 1");
    // "result" is required of an end marker, while "outcome" may be missing, as for a step whose
    // command never went out.
    QTest::newRow("an end without its result") << end + "\"outcome\":\"ok\"}" << 0
                                               << QStringLiteral("1: a step's end marker has no \"result\"");
    QTest::newRow("outcome a number") << end + "\"result\":\"pass\",\"outcome\":0}" << 0
                                      << QStringLiteral("1: \"outcome\" is not a text");
    QTest::newRow("problems a text") << end + "\"result\":\"fail\",\"problems\":\"late\"}" << 0
                                     << QStringLiteral("1: \"problems\" is not a list of texts");
    // A single entry of the wrong kind refuses the whole list; the good text before it is not kept
    // on its own.
    QTest::newRow("problems of numbers") << end + "\"result\":\"fail\",\"problems\":[\"late\",2]}" << 0
                                         << QStringLiteral("1: \"problems\" is not a list of texts");
}

void TestTrace::badFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, goodRecords);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("bad.jsonl"));
    writeFile(path, content);
    const TraceReadResult read = ReadTraceFile(path);
    // Checked for every row, with or without an error, because the reader returns the records it
    // has together with the error.
    QCOMPARE(read.records.size(), goodRecords);
    if (error.isEmpty()) {
        QCOMPARE(read.error, QString());
    } else if (error.endsWith(QLatin1Char('*'))) {
        // For a starred row the path and the fixed part must match, and some text has to follow,
        // because the JSON parser's own wording is left open.
        const QString start = path + QLatin1Char(':') + error.chopped(1);
        QVERIFY2(read.error.startsWith(start) && read.error.size() > start.size(), qPrintable(read.error));
    } else {
        QCOMPARE(read.error, path + QLatin1Char(':') + error);
    }
}

void TestTrace::missingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("absent.jsonl"));
    const TraceReadResult read = ReadTraceFile(path);
    QVERIFY(read.records.isEmpty());
    // A file that cannot be opened has no line to point to, so the path is followed directly by
    // the reason, unlike the path and line number of a bad record.
    QVERIFY2(read.error.startsWith(path + QStringLiteral(": cannot be read: ")), qPrintable(read.error));
}

// Runs the slots with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestTrace)
#include "tst_trace.moc"
