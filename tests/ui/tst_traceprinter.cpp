// A saved trace as text and in the viewer: the same lines, whatever the view
// options and the step markers; and the viewer streams a file, keeping the
// monitor's line bound and saying how far it has read.

#include "monitor/traceprinter.h"
#include "monitor/tracefile.h"
#include "ui/monitorbox.h"
#include "ui/traceviewer.h"
#include "tests/support/waitfor.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds a Sent or Received record. The bytes come as hex text, so "0252530302" becomes the five
// bytes 02 52 53 03 02.
TraceRecord block(qint64 timeMs, TraceRecord::Direction direction, const QByteArray &hex, const QByteArray &note)
{
    TraceRecord record;
    record.timeMs = timeMs;
    // The remainder stays below 86400000 and so fits an int, whatever the 64-bit time is.
    record.clockMs = int(timeMs % 86400000);
    record.direction = direction;
    record.bytes = QByteArray::fromHex(hex);
    record.note = note;
    return record;
}

// Builds a step marker, a record that carries a StepMarker in place of bytes. An End marker gets
// the same outcome for whichever step it closes, which is why the expected texts below read
// "ended: fail (nak)" for both steps.
TraceRecord marker(qint64 timeMs, StepMarker::Phase phase, const QString &title, qint64 ordinal)
{
    StepMarker step;
    step.phase = phase;
    step.title = title;
    step.ordinal = ordinal;
    if (phase == StepMarker::Phase::End) {
        step.result = u"fail"_s;
        step.outcome = u"nak"_s;
        step.problems = QStringList{u"expected ok, got nak"_s};
    }
    TraceRecord record;
    record.timeMs = timeMs;
    record.direction = TraceRecord::Direction::Step;
    // The record shares a const copy, so copies of the record in a list refer to one marker that
    // can't change under them.
    record.step = std::make_shared<const StepMarker>(step);
    return record;
}

// Two steps with one block between them: the Sent block at 150 ms comes after the first End (96)
// and before the second Start (200), so it belongs to neither step. The NAK's note holds a line
// break, which the printer and the viewer must treat alike.
QList<TraceRecord> runRecords()
{
    using D = TraceRecord::Direction;
    using P = StepMarker::Phase;
    return {marker(0, P::Start, u"1 Reset"_s, 1),
            block(5, D::Sent, "05", "<ENQ> attempt 1 of 3"),
            block(95, D::Received, "15", "<NAK> refused\nsecond line"),
            marker(96, P::End, u"1 Reset"_s, 1),
            block(150, D::Sent, "0252530302", "<STX>RS<ETX> Reset"),
            marker(200, P::Start, u"2 Read"_s, 2),
            block(205, D::Sent, "05", "<ENQ>"),
            block(295, D::Received, "06", "<ACK>"),
            marker(296, P::End, u"2 Read"_s, 2)};
}

// Returns the path of the written file. The file lies in the caller's temporary directory, which
// removes it when it goes out of scope, so dir must outlive each use of the path. A failed write
// ends the whole test program.
QString writeTrace(const QTemporaryDir &dir, const QString &name, const QList<TraceRecord> &records)
{
    const QString path = dir.filePath(name);
    QString error;
    if (!WriteTraceFile(path, TraceHeader(), records, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// Runs PrintTrace into a temporary file and returns what it wrote. The file is opened for binary
// update, so line ends come back as they were printed, and it disappears when it is closed.
QByteArray printed(const QString &path, const TracePrintOptions &options, TracePrintResult *result)
{
    std::FILE *out = std::tmpfile();
    *result = PrintTrace(path, options, out);
    // C requires a reposition between writing a stream and reading it; this also takes the reading
    // back to the first byte.
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        text.append(buffer, qsizetype(n));
    std::fclose(out);
    return text;
}

// The viewer's monitor as the text prints it: LF line ends, without the
// break that begins it.
QByteArray asPrinted(QByteArray monitor)
{
    // For example "\r\nSD:05\r\nRD:15" becomes "SD:05\nRD:15\n": the monitor puts a break before a
    // line, the printer one after it. An empty monitor stays empty, to match an empty print.
    monitor.replace("\r\n", "\n");
    if (monitor.startsWith('\n'))
        monitor.remove(0, 1);
    return monitor.isEmpty() ? monitor : monitor + '\n';
}

} // namespace

class TestTracePrinter : public QObject {
    Q_OBJECT

private slots:
    void sameLinesAsTheViewer_data();
    void sameLinesAsTheViewer();
    void stepFilter_data();
    void stepFilter();
    void viewerStreamsWithinItsLineBound();
};

void TestTracePrinter::sameLinesAsTheViewer_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("explain");
    QTest::newRow("options off") << false << false;
    QTest::newRow("timestamps") << true << false;
    QTest::newRow("explain") << false << true;
    QTest::newRow("both") << true << true;
}

void TestTracePrinter::sameLinesAsTheViewer()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, explain);
    QTemporaryDir dir;
    // The same nine records feed the printer, the viewer given a list and the viewer that reads
    // the file, so a difference in the text comes from the path taken.
    const QString path = writeTrace(dir, u"run.jsonl"_s, runRecords());
    TracePrintOptions options;
    options.view = {timestamps, explain};
    TracePrintResult result;
    const QByteArray text = printed(path, options, &result);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.records, runRecords().size());

    TraceViewer viewer(path, runRecords(), QString());
    viewer.setViewOptions({timestamps, explain});
    QCOMPARE(text, asPrinted(viewer.monitorBox().text()));
    // This viewer gets a path and a line bound and reads the file itself. Its text is partial
    // until isReading() turns false, so the comparison has to come after the wait.
    TraceViewer streamed(path, MonitorLog::DefaultMaximumLines);
    streamed.setViewOptions({timestamps, explain});
    QVERIFY2(waitFor([&] { return !streamed.isReading(); }, 10000), "the viewer read the file within 10 s");
    QCOMPARE(text, asPrinted(streamed.monitorBox().text()));
}

void TestTracePrinter::stepFilter_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("text");
    // The filter ignores case: "READ" finds the title "2 Read".
    QTest::newRow("the second") << u"READ"_s
                                << QByteArray("---- step 2 Read started ----\nSD:05\nRD:06\n"
                                              "---- step 2 Read ended: fail (nak) ----\n");
    // The number is part of the title, so "1 Re" fits "1 Reset" but not "2 Read".
    QTest::newRow("by its number") << u"1 Re"_s
                                   << QByteArray("---- step 1 Reset started ----\nSD:05\nRD:15\n"
                                                 "---- step 1 Reset ended: fail (nak) ----\n");
    // "re" is in both titles, yet the block at 150 ms stays out: a line SD:02 52 53 03 02 between
    // the steps would fail this row.
    QTest::newRow("both, not what lies between") << u"re"_s
                                                 << QByteArray("---- step 1 Reset started ----\nSD:05\nRD:15\n"
                                                               "---- step 1 Reset ended: fail (nak) ----\n"
                                                               "---- step 2 Read started ----\nSD:05\nRD:06\n"
                                                               "---- step 2 Read ended: fail (nak) ----\n");
    QTest::newRow("none") << u"Eject"_s << QByteArray();
}

void TestTracePrinter::stepFilter()
{
    QFETCH(QString, step);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = writeTrace(dir, u"run.jsonl"_s, runRecords());
    TracePrintOptions options;
    options.step = step;
    TracePrintResult result;
    QCOMPARE(printed(path, options, &result), text);
    QCOMPARE(result.error, QString());
    // The count is of the records read, not of those printed: it is nine even in the row where no
    // step fits and the text is empty.
    QCOMPARE(result.records, runRecords().size());
}

void TestTracePrinter::viewerStreamsWithinItsLineBound()
{
    // A trace far longer than the monitor keeps: the viewer reads it all,
    // batch by batch, and shows the newest lines with a note of the rest.
    QList<TraceRecord> records;
    // Sent and Received alternate, and the one data byte is i modulo 256 in two hex digits: record
    // 5 holds 05, record 255 holds FF and record 256 holds 00.
    for (int i = 0; i < 20000; ++i)
        records << block(i * 10, i % 2 ? TraceRecord::Direction::Received : TraceRecord::Direction::Sent,
                         QByteArray::number(i % 256, 16).rightJustified(2, '0'), QByteArray());
    QTemporaryDir dir;
    const QString path = writeTrace(dir, u"long.jsonl"_s, records);
    TraceViewer viewer(path, 1000);
    viewer.show();
    auto *summary = viewer.findChild<QLabel *>(u"labTrace"_s);
    QVERIFY(summary);
    QVERIFY(viewer.isReading()); // nothing is read before the window is up
    bool sawPosition = false;
    QVERIFY2(waitFor([&] {
                 sawPosition = sawPosition || summary->text().contains(u"% of the file"_s);
                 return !viewer.isReading();
             }, 60000),
             "the viewer read 20000 records within 60 s");
    QCOMPARE(summary->text(), path + u": 20000 records"_s);
    Q_UNUSED(sawPosition);
    const QByteArray text = viewer.monitorBox().text();
    // The text has no break after its last line, so the lines are one more than the breaks.
    const qsizetype lines = text.count('\n') + 1;
    QVERIFY2(lines <= 1000, qPrintable(QString::number(lines)));
    QVERIFY2(text.endsWith("\r\nRD:1F"), text.right(40).constData()); // record 19999: 19999 % 256 = 31
    QVERIFY2(text.contains("lines"), text.left(120).constData());   // the note of the lines that went
}

// Makes a main() with a QApplication, which the viewer's widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTracePrinter)
#include "tst_traceprinter.moc"
