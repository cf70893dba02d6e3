// The session's trace: records made from line events, kept whole past the
// memory budget; the trace as text; and as JSON Lines: a record's line, the
// round trip of a session's records, writing as the session goes (each record
// on disk at once), and files that are not traces, truncated or hold bad
// fields.

#include "monitor/sessiontrace.h"
#include "monitor/tracefile.h"
#include "monitor/tracetext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TraceRecord)

namespace QTest {
template <>
char *toString(const TraceRecord &record)
{
    return qstrdup(TraceJsonLine(record).constData());
}
} // namespace QTest

namespace {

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
    const QByteArray everyByte = [] {
        QByteArray all;
        for (int code = 0; code < 256; ++code)
            all.append(char(code));
        return all;
    }();
    return {
        record(0, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3"),
        record(12, 50587262, D::Received, "\x06", "<ACK> accepted"),
        record(13, 50587263, D::Sent, QByteArray::fromHex("02435243035" "1"), "<STX> \"CRC\" Read\n<ETX> BCC 51 good"),
        record(1013, 50588263, D::Verdict, QByteArray(), "no answer in 1000 ms"),
        record(2000, -1, D::Received, everyByte, "quotes \" backslash \\ tab \t CR \r Latin-1 \xE9\xFF"),
        record(Q_INT64_C(9000000000), 86399999, D::Received, QByteArray(), QByteArray()),
    };
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

const QByteArray goodLine = "{\"time\":5,\"direction\":\"sent\",\"bytes\":\"05\",\"note\":\"\"}";

} // namespace

class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void recordForEvent_data();
    void recordForEvent();
    void keepsEveryRecordPastTheMemoryBudget();
    void traceText();
    void jsonLine_data();
    void jsonLine();
    void roundTrip();
    void writerPutsEachRecordOnDiskAtOnce();
    void writerRefusesAPathItCannotWrite();
    void writerKeepsAnExistingTraceUnlessToldToOverwrite();
    void badFile_data();
    void badFile();
    void missingFile();

private:
    QTemporaryDir m_dir;
};

void TestTrace::recordForEvent_data()
{
    using D = TraceRecord::Direction;
    QTest::addColumn<LineEvent>("event");
    QTest::addColumn<TraceRecord>("record");

    LineEvent enq;
    enq.kind = LineEvent::Kind::Sent;
    enq.phase = LineEvent::Phase::Command;
    enq.timeMs = 1012;
    enq.bytes = "\x05";
    enq.attempt = 2;
    enq.retryMax = 3;
    QTest::newRow("a block, its note") << enq << record(1012, 50587262, D::Sent, "\x05", "<ENQ> attempt 2 of 3");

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
    plain.text = QStringLiteral("checked");
    QTest::newRow("a verdict without a note: its text") << plain << record(2000, 50588250, D::Verdict, QByteArray(), "checked");

    // A verdict with a line of its own: the monitor shows it always, the note adds nothing.
    LineEvent bcc = plain;
    bcc.outcome = LineEvent::Outcome::BccError;
    bcc.text = QStringLiteral("BCC error");
    TraceRecord bccRecord = record(2000, 50588250, D::Verdict, QByteArray(), "");
    bccRecord.line = "   <BCC Error>";
    QTest::newRow("a bad block check: its line") << bcc << bccRecord;

    LineEvent lost = plain;
    lost.outcome = LineEvent::Outcome::PortLost;
    lost.text = QStringLiteral("/dev/ttyUSB0: the device hung up");
    TraceRecord lostRecord = record(2000, 50588250, D::Verdict, QByteArray(), "");
    lostRecord.line = "Port lost: /dev/ttyUSB0: the device hung up";
    QTest::newRow("the port lost: its line") << lost << lostRecord;
}

void TestTrace::recordForEvent()
{
    QFETCH(LineEvent, event);
    QFETCH(TraceRecord, record);
    BlockClock clock;
    clock.setOrigin(1000, 50587250);
    QCOMPARE(SessionTrace::recordFor(event, FramingSettings(), clock), record);
}

void TestTrace::keepsEveryRecordPastTheMemoryBudget()
{
    SessionTrace trace(4000);
    QList<TraceRecord> appended;
    for (int i = 0; i < 500; ++i) {
        const TraceRecord r = record(i, -1, i % 2 ? TraceRecord::Direction::Received : TraceRecord::Direction::Sent,
                                     QByteArray(50, char(i)), "note " + QByteArray::number(i));
        trace.append(r);
        appended << r;
    }
    QCOMPARE(trace.error(), QString());
    QCOMPARE(trace.size(), qsizetype(500));
    // Most went to the temporary file; none is lost, the order holds.
    QVERIFY2(trace.recordsInMemory() < 100, qPrintable(QString::number(trace.recordsInMemory())));
    const QList<TraceRecord> all = trace.records();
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
    QCOMPARE(text.size(), 21 + 3 + 100000 * 3 - 1 + 1);
}

void TestTrace::jsonLine_data()
{
    using D = TraceRecord::Direction;
    QTest::addColumn<TraceRecord>("record");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("sent, with the time of day")
        << record(1234, 50587250, D::Sent, "\x05", "<ENQ> attempt 1 of 3")
        << QByteArray(R"({"time":1234,"clock":"14:03:07.250","direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"})");
    QTest::newRow("received, no time of day, high codes")
        << record(7, -1, D::Received, "\x02\xE9\xFF", "two\nlines")
        << QByteArray(R"({"time":7,"direction":"received","bytes":"02E9FF","note":"two\nlines"})");
    QTest::newRow("verdict, escapes and Latin-1")
        << record(0, 0, D::Verdict, QByteArray(), "\"q\" \\ \x01 \xE9")
        << QByteArray("{\"time\":0,\"clock\":\"00:00:00.000\",\"direction\":\"verdict\",\"bytes\":\"\","
                      "\"note\":\"\\\"q\\\" \\\\ \\u0001 \xC3\xA9\"}");
    TraceRecord lost = record(9, -1, D::Verdict, QByteArray(), QByteArray());
    lost.line = "Port lost: /dev/ttyUSB0";
    QTest::newRow("verdict with its monitor line")
        << lost << QByteArray(R"({"time":9,"direction":"verdict","bytes":"","note":"","monitor":"Port lost: /dev/ttyUSB0"})");
}

void TestTrace::jsonLine()
{
    QFETCH(TraceRecord, record);
    QFETCH(QByteArray, line);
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
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/trace.jsonl"));
    TraceFileWriter writer;
    QVERIFY(!writer.open(path));
    QVERIFY(!writer.isOpen());
    QVERIFY2(writer.errorString().startsWith(QStringLiteral("cannot write the trace to ") + path + QStringLiteral(": ")),
             qPrintable(writer.errorString()));
    QVERIFY(!writer.write(session().first()));

    QString error;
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
    QVERIFY(writer.refusedExisting());
    QCOMPARE(writer.errorString(), QStringLiteral("cannot write the trace to ") + path + QStringLiteral(": the file exists"));
    QCOMPARE(ReadTraceFile(path).records.size(), 2);

    QVERIFY2(writer.open(path, OutputStream::Existing::Overwrite), qPrintable(writer.errorString()));
    QVERIFY(writer.write(session().at(2)));
    QVERIFY(writer.close());
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.records.size(), 1);
    QCOMPARE(read.records.first(), session().at(2));
}

void TestTrace::badFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("goodRecords");
    QTest::addColumn<QString>("error"); // after "FILE:"; a trailing "*" matches any end

    const QByteArray two = goodLine + "\n" + goodLine + "\n";
    QTest::newRow("empty file") << QByteArray() << 0 << QString();
    QTest::newRow("blank lines are passed over") << "\n" + goodLine + "\n  \n" + goodLine + "\n" << 2 << QString();
    QTest::newRow("last line without its line break") << two + goodLine << 3 << QString();
    QTest::newRow("plain text") << QByteArray("SD:05\r\nRD:06\r\n") << 0 << QStringLiteral("1: not JSON: *");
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
    QTest::newRow("time a text") << QByteArray("{\"time\":\"5\",\"direction\":\"sent\",\"bytes\":\"05\"}") << 0
                                 << QStringLiteral("1: \"time\" is not a whole number of ms");
    QTest::newRow("direction unknown") << QByteArray("{\"time\":5,\"direction\":\"up\",\"bytes\":\"05\"}") << 0
                                       << QStringLiteral("1: \"direction\" is not one of sent, received, verdict");
    QTest::newRow("direction missing") << QByteArray("{\"time\":5,\"bytes\":\"05\"}") << 0
                                       << QStringLiteral("1: \"direction\" is missing");
    QTest::newRow("clock not a time") << QByteArray("{\"time\":5,\"clock\":\"25:00:00.000\",\"direction\":\"sent\",\"bytes\":\"\"}")
                                      << 0 << QStringLiteral("1: \"clock\" is not a time of day hh:mm:ss.zzz");
    QTest::newRow("note not a text") << QByteArray("{\"time\":5,\"direction\":\"sent\",\"bytes\":\"\",\"note\":[]}") << 0
                                     << QStringLiteral("1: \"note\" is not a text");
}

void TestTrace::badFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, goodRecords);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("bad.jsonl"));
    writeFile(path, content);
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.records.size(), goodRecords);
    if (error.isEmpty()) {
        QCOMPARE(read.error, QString());
    } else if (error.endsWith(QLatin1Char('*'))) {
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
    QVERIFY2(read.error.startsWith(path + QStringLiteral(": cannot be read: ")), qPrintable(read.error));
}

QTEST_GUILESS_MAIN(TestTrace)
#include "tst_trace.moc"
