// Two traces compared block by block when a run's step markers stand among
// the blocks: markers are no blocks and no difference, whatever they say;
// the first difference names the step it lies in, on each side.

#include "monitor/tracecompare.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray header = R"({"format":"cardtool-trace","version":1,"line":"9600,e,7,1","bcc":1})";

// The hex text is pasted into the JSON as it is, two digits for each byte: block(100, "sent",
// "0252530302") is one block of five bytes.
QByteArray block(qint64 timeMs, const char *direction, const char *hex)
{
    return QByteArray(R"({"time":)") + QByteArray::number(timeMs) + R"(,"direction":")" + direction
           + R"(","bytes":")" + hex + R"("})";
}

// A marker shares the "verdict" direction and the empty bytes with other records, and its "step"
// key tells it apart. The title is not escaped, so it must hold no quote or backslash.
QByteArray start(qint64 timeMs, const char *title, int ordinal)
{
    return QByteArray(R"({"time":)") + QByteArray::number(timeMs) + R"(,"direction":"verdict","bytes":"","step":"start","title":")"
           + title + R"(","ordinal":)" + QByteArray::number(ordinal) + "}";
}

QByteArray end(qint64 timeMs, const char *title, int ordinal, const char *result)
{
    return QByteArray(R"({"time":)") + QByteArray::number(timeMs) + R"(,"direction":"verdict","bytes":"","step":"end","title":")"
           + title + R"(","ordinal":)" + QByteArray::number(ordinal) + R"(,"result":")" + result + R"("})";
}

} // namespace

class TestTraceCompare : public QObject {
    Q_OBJECT

private slots:
    void markersAreNoDifference_data();
    void markersAreNoDifference();
    void differenceNamesItsStep();
    void directionIsPartOfTheBlock_data();
    void directionIsPartOfTheBlock();

private:
    // Writes the header and the given lines, each ended by a line feed, to a new file and returns
    // its path.
    QString write(const QList<QByteArray> &lines);
    QTemporaryDir m_dir;
    // Counts up before each file, because all tests and data rows share m_dir and one comparison
    // needs two files side by side.
    int m_files = 0;
};

QString TestTraceCompare::write(const QList<QByteArray> &lines)
{
    const QString path = m_dir.filePath(u"trace%1.jsonl"_s.arg(++m_files));
    QFile file(path);
    const QByteArray content = header + '\n' + lines.join('\n') + '\n';
    // A helper that returns a value cannot use QVERIFY, which returns nothing from the function it
    // stands in, so a failed write ends the whole run.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestTraceCompare::markersAreNoDifference_data()
{
    QTest::addColumn<QList<QByteArray>>("a");
    QTest::addColumn<QList<QByteArray>>("b");

    // The gaps between these blocks are 90, 10 and 90 ms; the other lists repeat bytes and times
    // exactly, so the markers are all that varies.
    const QList<QByteArray> blocks = {block(0, "sent", "05"), block(90, "received", "06"),
                                      block(100, "sent", "0252530302"), block(190, "received", "06")};
    const QList<QByteArray> marked = {start(0, "1 Reset", 1),       block(0, "sent", "05"),
                                      block(90, "received", "06"),  block(100, "sent", "0252530302"),
                                      block(190, "received", "06"), end(190, "1 Reset", 1, "pass")};
    QTest::newRow("markers on one side only") << marked << blocks;
    QTest::newRow("markers on the other side only") << blocks << marked;
    // The same blocks, the steps cut and judged otherwise.
    const QList<QByteArray> otherSteps = {start(0, "1 Status Check", 1), block(0, "sent", "05"),
                                          block(90, "received", "06"),   end(95, "1 Status Check", 1, "fail"),
                                          start(96, "2 Reset", 2),       block(100, "sent", "0252530302"),
                                          block(190, "received", "06"),  end(190, "2 Reset", 2, "pass"),
                                          start(300, "3 Reset", 3)};
    // Here the second side ends a failed step between blocks 2 and 3, and its third step starts at
    // 300 ms but never ends. The count must still be four blocks.
    QTest::newRow("markers that differ") << marked << otherSteps;
}

void TestTraceCompare::markersAreNoDifference()
{
    QFETCH(QList<QByteArray>, a);
    QFETCH(QList<QByteArray>, b);
    const QString pathA = write(a);
    const QString pathB = write(b);
    const TraceComparison comparison = CompareTraces(pathA, pathB, 0);
    // Checked first, so that a trace that could not be read shows its message and not just a wrong
    // count.
    QCOMPARE(comparison.error, QString());
    QVERIFY(comparison.same);
    QCOMPARE(comparison.sameBlocks, 4);
    QCOMPARE(comparison.timingCount, 0);
    QCOMPARE(comparison.text(pathA, pathB), u"the same 4 blocks\n"_s);
}

void TestTraceCompare::differenceNamesItsStep()
{
    // Step 2's answer differs; on side b the block before stands outside any step.
    const QString pathA = write({start(0, "1 Reset", 1), block(0, "sent", "05"), block(90, "received", "06"),
                                 end(90, "1 Reset", 1, "pass"), start(100, "2 Read (1/2)", 2), block(100, "sent", "05"),
                                 block(190, "received", "06"), end(190, "2 Read (1/2)", 2, "pass")});
    const QString pathB = write({block(0, "sent", "05"), block(90, "received", "06"), start(100, "2 Read (1/2)", 2),
                                 block(100, "sent", "05"), block(190, "received", "15"),
                                 end(190, "2 Read (1/2)", 2, "fail")});
    const TraceComparison comparison = CompareTraces(pathA, pathB, -1);
    QCOMPARE(comparison.error, QString());
    QVERIFY(!comparison.same);
    // Blocks count from 1 and markers are left out: 05, 06 and 05 agree, and the fourth is 06
    // against 15.
    QCOMPARE(comparison.differingBlock, 4);
    QCOMPARE(comparison.a.step, u"2 Read (1/2)"_s);
    QCOMPARE(comparison.b.step, u"2 Read (1/2)"_s);
    // The +90 ms is the time since the block before on the same side, 190 - 100. The step's number
    // comes from its title, which already begins with "2".
    QCOMPARE(comparison.text(pathA, pathB),
             u"the traces differ at block 4 (the 3 before it agree)\n  "_s + pathA
                 + u" line 8: received 06 at 190 ms (+90 ms) in step 2 Read (1/2)\n  "_s + pathB
                 + u" line 6: received 15 at 190 ms (+90 ms) in step 2 Read (1/2)\n"_s);
    const QJsonObject difference =
        QJsonDocument::fromJson(comparison.json(pathA, pathB)).object().value(u"difference"_s).toObject();
    QCOMPARE(difference.value(u"a"_s).toObject().value(u"step"_s).toString(), u"2 Read (1/2)"_s);
    QCOMPARE(difference.value(u"b"_s).toObject().value(u"line"_s).toInt(), 6);

    // A block after a step's end lies in no step: none is named.
    const QString pathC = write({start(0, "1 Reset", 1), block(0, "sent", "05"), end(5, "1 Reset", 1, "fail"),
                                 block(50, "received", "06")});
    // Side d has no markers at all, while on side c the step ended at 5 ms, before the block at 50
    // ms. Both ways of lying outside a step are covered.
    const QString pathD = write({block(0, "sent", "05"), block(50, "received", "15")});
    const TraceComparison outside = CompareTraces(pathC, pathD, -1);
    QCOMPARE(outside.differingBlock, 2);
    QCOMPARE(outside.a.step, QString());
    QVERIFY2(!outside.text(pathC, pathD).contains(u"in step"_s), qPrintable(outside.text(pathC, pathD)));
    const QJsonObject a =
        QJsonDocument::fromJson(outside.json(pathC, pathD)).object().value(u"difference"_s).toObject().value(u"a"_s).toObject();
    // The key itself must be missing; reading its value as a text would give an empty string in
    // either case.
    QVERIFY(!a.contains(u"step"_s));
}

void TestTraceCompare::directionIsPartOfTheBlock_data()
{
    // The same bytes, at the same times, but one block went the other way:
    // a unit that sent what the host sent in the other trace is not the same.
    QTest::addColumn<QList<QByteArray>>("a");
    QTest::addColumn<QList<QByteArray>>("b");
    QTest::addColumn<int>("differingBlock");
    QTest::addColumn<QString>("lineA");
    QTest::addColumn<QString>("lineB");
    QTest::newRow("first block") << QList<QByteArray>{block(0, "sent", "05"), block(90, "received", "06")}
                                 << QList<QByteArray>{block(0, "received", "05"), block(90, "received", "06")} << 1
                                 << u"line 2: sent 05 at 0 ms (+0 ms)"_s << u"line 2: received 05 at 0 ms (+0 ms)"_s;
    QTest::newRow("after agreeing blocks")
        << QList<QByteArray>{block(0, "sent", "05"), block(90, "received", "06"), block(100, "sent", "06")}
        << QList<QByteArray>{block(0, "sent", "05"), block(90, "received", "06"), block(100, "received", "06")} << 3
        << u"line 4: sent 06 at 100 ms (+10 ms)"_s << u"line 4: received 06 at 100 ms (+10 ms)"_s;
    QTest::newRow("every block turned")
        << QList<QByteArray>{block(0, "sent", "05"), block(90, "received", "06")}
        << QList<QByteArray>{block(0, "received", "05"), block(90, "sent", "06")} << 1
        << u"line 2: sent 05 at 0 ms (+0 ms)"_s << u"line 2: received 05 at 0 ms (+0 ms)"_s;
}

void TestTraceCompare::directionIsPartOfTheBlock()
{
    QFETCH(QList<QByteArray>, a);
    QFETCH(QList<QByteArray>, b);
    QFETCH(int, differingBlock);
    QFETCH(QString, lineA);
    QFETCH(QString, lineB);
    const QString pathA = write(a);
    const QString pathB = write(b);
    for (const qint64 tolerance : {qint64(-1), qint64(0)}) {
        const TraceComparison comparison = CompareTraces(pathA, pathB, tolerance);
        QCOMPARE(comparison.error, QString());
        QVERIFY2(!comparison.same, qPrintable(comparison.text(pathA, pathB)));
        QCOMPARE(comparison.differingBlock, differingBlock);
        QCOMPARE(comparison.text(pathA, pathB),
                 u"the traces differ at block %1 (the %2 before it agree)\n  "_s.arg(differingBlock).arg(differingBlock - 1)
                     + pathA + u' ' + lineA + u"\n  "_s + pathB + u' ' + lineB + u'\n');
        const QJsonObject difference =
            QJsonDocument::fromJson(comparison.json(pathA, pathB)).object().value(u"difference"_s).toObject();
        QVERIFY(difference.value(u"a"_s).toObject().value(u"direction"_s)
                != difference.value(u"b"_s).toObject().value(u"direction"_s));
    }
}

QTEST_GUILESS_MAIN(TestTraceCompare)
#include "tst_tracecompare.moc"
