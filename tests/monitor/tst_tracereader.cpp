// The trace file's header record and the reader that streams a trace: the
// header written and read back, traces from before the header, headers that
// are bad or of a newer version, a header out of place, a cut-off or garbled
// line and a line beyond reason, each named by its line.

#include "monitor/tracefile.h"
#include "monitor/traceheader.h"
#include "monitor/tracereader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// This record has an empty note and the next has none, so the tests that read both also show that
// "note" may be left out.
const QByteArray enqLine = "{\"time\":5,\"direction\":\"sent\",\"bytes\":\"05\",\"note\":\"\"}";
const QByteArray ackLine = "{\"time\":17,\"direction\":\"received\",\"bytes\":\"06\"}";
const QByteArray header1 = "{\"format\":\"cardtool-trace\",\"version\":1,\"line\":\"9600,e,7,1\",\"bcc\":2,"
                           "\"tool\":\"cardtool 1.0.0\"}";

} // namespace

class TestTraceReader : public QObject {
    Q_OBJECT

private slots:
    void headerLine();
    void headerRoundTrip();
    void readsTheHeaderAndTheRecords();
    void olderTraceWithoutHeader();
    void stepMarkersAreRecordsOfTheirOwn();
    void badInput_data();
    void badInput();
    void lineBeyondTheLimit();
    void streamsRecordByRecord();

private:
    // Writes the content byte for byte, adding neither header nor line feed, so that a test can
    // leave the header out, put blank lines in or cut the last line short.
    QString write(const QByteArray &content);
    QTemporaryDir m_dir;
    // Gives each call a file name of its own, as the rows of badInput() all write into the same
    // directory.
    int m_files = 0;
};

QString TestTraceReader::write(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("trace%1.jsonl").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestTraceReader::headerLine()
{
    TraceHeader header;
    LineSettings line;
    line.baudRate = 19200;
    line.parity = 'n';
    line.dataBits = 8;
    line.stopBits = LineSettings::TwoStop;
    header.line = line;
    header.bccMode = 2;
    header.tool = "cardtool 1.0.0";
    // The bytes are compared whole, so the order of the keys is fixed as well as their values. The
    // settings come out as baud, parity, data and stop bits: "19200,n,8,2".
    QCOMPARE(TraceHeaderJsonLine(header),
             QByteArray("{\"format\":\"cardtool-trace\",\"version\":1,\"line\":\"19200,n,8,2\",\"bcc\":2,"
                        "\"tool\":\"cardtool 1.0.0\"}"));
    // What is not known is left out.
    QCOMPARE(TraceHeaderJsonLine(TraceHeader()), QByteArray("{\"format\":\"cardtool-trace\",\"version\":1}"));
}

void TestTraceReader::headerRoundTrip()
{
    LineSettings odd;
    odd.parity = 'o';
    // Only the parity departs from the default settings, and 0 is a valid BCC mode, so it must
    // come back as 0 and not be taken for a missing value.
    const TraceHeader header = TraceHeader::current(odd, 0);
    QVERIFY(header.tool.startsWith("cardtool "));
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.jsonl"));
    QString error;
    // No records are given: a file that holds just a header is a complete trace and reads without
    // error.
    QVERIFY2(WriteTraceFile(path, header, {}, &error), qPrintable(error));
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    QVERIFY(read.hasHeader);
    QVERIFY(read.header == header);
    QVERIFY(read.records.isEmpty());
}

void TestTraceReader::readsTheHeaderAndTheRecords()
{
    TraceReader reader;
    QVERIFY(reader.open(write("\n" + header1 + "\n" + enqLine + "\n\n" + ackLine + "\n")));
    // The header is known before the first next(), so open() has to read as far as the first line
    // that is not blank.
    QVERIFY(reader.hasHeader());
    QCOMPARE(reader.header().version, 1);
    QVERIFY(reader.header().line);
    QCOMPARE(reader.header().line->text(), QByteArray("9600,e,7,1"));
    QCOMPARE(reader.header().bccMode, 2);
    QCOMPARE(reader.header().tool, QByteArray("cardtool 1.0.0"));
    TraceRecord record;
    QVERIFY(reader.next(&record));
    QCOMPARE(record.bytes, QByteArray("\x05"));
    QCOMPARE(reader.lineNumber(), 3);
    QVERIFY(reader.next(&record));
    QCOMPARE(record.direction, TraceRecord::Direction::Received);
    QCOMPARE(reader.lineNumber(), 5);
    // next() gives false at the end of the trace as well as at a fault; the empty error() is what
    // shows that this is the end.
    QVERIFY(!reader.next(&record));
    QCOMPARE(reader.error(), QString());
}

void TestTraceReader::olderTraceWithoutHeader()
{
    TraceReader reader;
    QVERIFY(reader.open(write(enqLine + "\n" + ackLine + "\n")));
    QVERIFY(!reader.hasHeader());
    QVERIFY(!reader.header().line); // the caller's settings apply
    TraceRecord record;
    QVERIFY(reader.next(&record));
    QCOMPARE(record.timeMs, 5);
    QCOMPARE(reader.lineNumber(), 1);
    QVERIFY(reader.next(&record));
    QCOMPARE(record.timeMs, 17);
    QVERIFY(!reader.next(&record));
    QCOMPARE(reader.error(), QString());
}

void TestTraceReader::stepMarkersAreRecordsOfTheirOwn()
{
    // A run's trace: each step's blocks between its start and end markers.
    const QByteArray start = "{\"time\":5,\"direction\":\"verdict\",\"bytes\":\"\",\"note\":\"\",\"step\":\"start\","
                             "\"title\":\"1 Reset\",\"ordinal\":1}";
    // An end marker adds the result, the outcome, what was missed and the list of problems to the
    // keys that a start marker has.
    const QByteArray end = "{\"time\":17,\"direction\":\"verdict\",\"bytes\":\"\",\"note\":\"\",\"step\":\"end\","
                           "\"title\":\"1 Reset\",\"ordinal\":1,\"result\":\"fail\",\"outcome\":\"lost\","
                           "\"missed\":\"lost\",\"problems\":[\"expected ok, got lost\"]}";
    TraceReader reader;
    QVERIFY(reader.open(write(header1 + "\n" + start + "\n" + enqLine + "\n" + ackLine + "\n" + end + "\n")));
    using D = TraceRecord::Direction;
    // One row for each record the reader should give: its direction and the line of the file it
    // stands on.
    struct Expected {
        D direction;
        qint64 line;
    };
    const QList<Expected> expected = {{D::Step, 2}, {D::Sent, 3}, {D::Received, 4}, {D::Step, 5}};
    QList<TraceRecord> records;
    TraceRecord record;
    while (reader.next(&record)) {
        // value() gives a default entry past the end of the list. Its line is 0, which no record
        // has, so a surplus record fails the test instead of reading out of range.
        QCOMPARE(record.direction, expected.value(records.size()).direction);
        QCOMPARE(reader.lineNumber(), expected.value(records.size()).line);
        records << record;
    }
    QCOMPARE(reader.error(), QString());
    // The loop also ends quietly if records are missing, so the count has to be right before at(0)
    // to at(3) are used.
    QCOMPARE(records.size(), 4);
    // The step is set on a marker only; a block leaves it empty, so it must be tested before it is
    // dereferenced.
    QVERIFY(records.at(0).step && !records.at(1).step);
    QCOMPARE(records.at(0).step->phase, StepMarker::Phase::Start);
    QCOMPARE(records.at(0).step->title, QStringLiteral("1 Reset"));
    QCOMPARE(records.at(0).step->ordinal, 1);
    QCOMPARE(records.at(0).timeMs, 5);
    const StepMarker &ended = *records.at(3).step;
    QCOMPARE(ended.phase, StepMarker::Phase::End);
    QCOMPARE(ended.result, QStringLiteral("fail"));
    QCOMPARE(ended.outcome, QStringLiteral("lost"));
    QCOMPARE(ended.missed, QStringLiteral("lost"));
    QCOMPARE(ended.problems, QStringList{QStringLiteral("expected ok, got lost")});
    QVERIFY(records.at(3).note.isEmpty() && records.at(3).bytes.isEmpty());
}

void TestTraceReader::badInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("records"); // good records before the fault
    QTest::addColumn<QString>("error"); // after "FILE:"; a trailing "*" matches any end

    // A good record follows the header, but none may be read: the version stops the reader before
    // it gets there.
    QTest::newRow("newer version") << QByteArray("{\"format\":\"cardtool-trace\",\"version\":2}\n" + enqLine) << 0
                                   << QStringLiteral("1: trace format version 2 is newer than this program reads (1)");
    QTest::newRow("version missing") << QByteArray("{\"format\":\"cardtool-trace\"}\n") << 0
                                     << QStringLiteral("1: the header has no \"version\"");
    // Versions count from 1, so 0 is refused, and so is the text "1" in the next row, though it
    // looks like a valid number.
    QTest::newRow("version zero") << QByteArray("{\"format\":\"cardtool-trace\",\"version\":0}\n") << 0
                                  << QStringLiteral("1: the header's \"version\" is not a whole number from 1");
    QTest::newRow("version a text") << QByteArray("{\"format\":\"cardtool-trace\",\"version\":\"1\"}\n") << 0
                                    << QStringLiteral("1: the header's \"version\" is not a whole number from 1");
    QTest::newRow("another format") << QByteArray("\n\n{\"format\":\"pcap\",\"version\":1}\n") << 0
                                    << QStringLiteral("3: not a cardtool trace: \"format\" is not \"cardtool-trace\"");
    // The message goes on with the reason the settings text was refused; the star leaves that part
    // open.
    QTest::newRow("bad line settings")
        << QByteArray("{\"format\":\"cardtool-trace\",\"version\":1,\"line\":\"fast\"}\n") << 0
        << QStringLiteral("1: the header's \"line\" is not a settings text baud,parity,data,stop: *");
    QTest::newRow("bad bcc") << QByteArray("{\"format\":\"cardtool-trace\",\"version\":1,\"bcc\":3}\n") << 0
                             << QStringLiteral("1: the header's \"bcc\" is not 0, 1 or 2");
    QTest::newRow("tool a number") << QByteArray("{\"format\":\"cardtool-trace\",\"version\":1,\"tool\":1}\n") << 0
                                   << QStringLiteral("1: the header's \"tool\" is not a text");
    QTest::newRow("header out of place") << header1 + "\n" + enqLine + "\n" + header1 + "\n" << 1
                                         << QStringLiteral("3: a header record, which only the first line may hold");
    // The last line has no line feed and stops inside a text, which is what a writer that was
    // interrupted leaves behind. It gets a message of its own, apart from the one for garbled
    // lines.
    QTest::newRow("cut off") << header1 + "\n" + enqLine + "\n{\"time\":9,\"direction\":\"rec" << 1
                             << QStringLiteral("3: cut off: the last line ends in the middle of a record (not JSON: *");
    // This bad line is ended by a line feed and a good record follows. That record is not counted,
    // as the reader does not skip a fault and go on.
    QTest::newRow("garbled in the middle") << header1 + "\n" + enqLine + "\n\x01\xFF garbage\n" + ackLine + "\n" << 1
                                           << QStringLiteral("3: not JSON: *");
    QTest::newRow("a record's fault") << enqLine + "\n{\"time\":9,\"direction\":\"sideways\",\"bytes\":\"\"}\n" << 1
                                      << QStringLiteral("2: \"direction\" is not one of sent, received, verdict");
}

void TestTraceReader::badInput()
{
    QFETCH(QByteArray, content);
    QFETCH(int, records);
    QFETCH(QString, error);

    const QString path = write(content);
    TraceReader reader;
    int read = 0;
    // A bad header makes open() fail and a bad record makes next() fail. Both leave their message
    // in error(), so one check serves all rows, and a failed open counts as 0 records.
    if (reader.open(path)) {
        TraceRecord record;
        while (reader.next(&record))
            ++read;
    }
    QCOMPARE(read, records);
    if (error.endsWith(QLatin1Char('*'))) {
        const QString start = path + QLatin1Char(':') + error.chopped(1);
        // The message must be longer than the fixed part, so that an empty reason after the colon
        // does not pass.
        QVERIFY2(reader.error().startsWith(start) && reader.error().size() > start.size(), qPrintable(reader.error()));
    } else {
        QCOMPARE(reader.error(), path + QLatin1Char(':') + error);
    }
    // The reader stays at its fault.
    TraceRecord record;
    // This holds for a reader whose open() failed as well as for one that stopped at a record.
    QVERIFY(!reader.next(&record));
}

void TestTraceReader::lineBeyondTheLimit()
{
    // A line of nothing but hex digits with no end in sight.
    const QString path = m_dir.filePath(QStringLiteral("endless.jsonl"));
    {
        // The file lives in a block of its own so that it is flushed and closed before the reader
        // opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(enqLine + "\n{\"time\":1,\"direction\":\"sent\",\"bytes\":\"") > 0);
        const QByteArray chunk(1 << 20, '0');
        // With the limit at 41943040 bytes, which is 40 chunks of 1 MiB, the condition lets a 41st
        // chunk through. The line is then longer than the limit by its digits alone, and it has no
        // line feed.
        for (qint64 written = 0; written <= TraceReader::LineLimit; written += chunk.size())
            QVERIFY(file.write(chunk) == chunk.size());
    }
    TraceReader reader;
    QVERIFY(reader.open(path));
    TraceRecord record;
    QVERIFY(reader.next(&record));
    QVERIFY(!reader.next(&record));
    QCOMPARE(reader.error(), path + QStringLiteral(":2: a line longer than 41943040 bytes, which no record needs"));
}

void TestTraceReader::streamsRecordByRecord()
{
    // The reader gives what it has read so far while the writer goes on.
    const QString path = m_dir.filePath(QStringLiteral("growing.jsonl"));
    TraceFileWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.writeHeader(TraceHeader::current(LineSettings(), 1)));
    TraceRecord enq;
    enq.bytes = "\x05";
    // The writer stays open to the end of the test, so the reader can find this record only if it
    // reaches the file at once and does not wait in a buffer for the close.
    QVERIFY(writer.write(enq));
    TraceReader reader;
    QVERIFY(reader.open(path));
    QVERIFY(reader.hasHeader());
    TraceRecord record;
    QVERIFY(reader.next(&record));
    QCOMPARE(record.bytes, QByteArray("\x05"));
    // Having read all that is there so far is an ordinary end, not a cut-off line, because the
    // last record was written with its line feed.
    QVERIFY(!reader.next(&record));
    QCOMPARE(reader.error(), QString());
}

QTEST_GUILESS_MAIN(TestTraceReader)
#include "tst_tracereader.moc"
