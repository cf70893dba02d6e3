// The pieces of the HTML pages: text made safe, time bins that never grow,
// exact and bucketed statistics, and a sequence diagram that stays small
// whatever it is fed.

#include "report/durationstats.h"
#include "report/html.h"
#include "report/sequencediagram.h"
#include "report/timebins.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

// Feeds hand-made input straight to the classes behind the pages and checks what comes back, with
// no program run and no browser. The text and page tests look at bytes; the bins and statistics
// are filled value by value, then asked for totals and quantiles. The diagram tests add their
// entries first, call svg() once at the end, and search the result for attributes such as
// class="block", so a change to that markup has to be made here too. Each test builds its own
// objects and depends on no other having run.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void escapeMakesTextInert_data();
    void escapeMakesTextInert();
    void pageLoadsNothingFromOutside();
    void timeBinsKeepTheirCountsAsTheyWiden();
    void timeBinsTakeAClockFarOff();
    void quantilesAreExactWhileFew();
    void quantilesStayNearPastTheExactLimit();
    void diagramDrawsEachBlockWithItsNoteAndGap();
    void floodIsCountedNotDrawn();
    void longTraceKeepsHeadAndTail();
    void silenceIsFolded();
    void stepsAreBandsWithTheirResult();
};

void TestReport::escapeMakesTextInert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("markup") << u"<script>alert(1)</script>"_s << QByteArray("&lt;script&gt;alert(1)&lt;/script&gt;");
    QTest::newRow("attribute") << u"\" onload=\"x"_s << QByteArray("&quot; onload=&quot;x");
    QTest::newRow("apostrophe and ampersand") << u"a'b&c"_s << QByteArray("a&#39;b&amp;c");
    // Control characters come out as U+FFFD, EF BF BD in UTF-8: ESC and BEL are replaced, and the
    // printable rest of the sequence stays as text.
    QTest::newRow("terminal escape") << u"\x1b]0;pwned\x07"_s << QByteArray("\xef\xbf\xbd]0;pwned\xef\xbf\xbd");
    QTest::newRow("C1 control") << QString(QChar(0x9b)) << QByteArray("\xef\xbf\xbd");
    QTest::newRow("newline and tab stay") << u"a\tb\nc"_s << QByteArray("a\tb\nc");
    // The literal is split before the e because a hex escape takes every hex digit that follows:
    // \x9fe would be one escape, too large for a char.
    QTest::newRow("non-ASCII") << u"Grüße"_s << QByteArray("Gr\xc3\xbc\xc3\x9f" "e");
}

void TestReport::escapeMakesTextInert()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, html);
    QCOMPARE(Html::escape(text), html);
}

void TestReport::pageLoadsNothingFromOutside()
{
    // The title goes in raw and has to come out escaped; the body is handed over as markup.
    const QByteArray page = Html::page(u"<b>title</b>"_s, "<p>body</p>");
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    QVERIFY(page.contains("Content-Security-Policy\" content=\"default-src 'none'"));
    QVERIFY(page.contains("<title>&lt;b&gt;title&lt;/b&gt;</title>"));
    QVERIFY(!page.contains("<script"));
    // The scheme may not appear anywhere in the page, not even in an xmlns attribute.
    QVERIFY(!page.contains("http:"));
    QVERIFY(!page.contains("https:"));
    QVERIFY(page.trimmed().endsWith("</html>"));
}

void TestReport::timeBinsKeepTheirCountsAsTheyWiden()
{
    TimeBins<ResultBin> bins(10);
    qint64 total = 0;
    // Steps of 997 ms give 10,031 samples, the last at 9,999,910 ms. To reach it, 240 bins must
    // each grow from 10 ms to more than 41,666 ms.
    for (qint64 ms = 0; ms < 10'000'000; ms += 997) { // far past 240 bins of 10 ms
        ++bins.at(ms).passed;
        ++total;
    }
    QVERIFY(bins.used() <= TimeBins<ResultBin>::Capacity);
    // The loop's last time is at least 10,000,000 - 997, so the bins together must reach past
    // that.
    QVERIFY(bins.widthMs() * TimeBins<ResultBin>::Capacity > 10'000'000 - 997);
    qint64 counted = 0;
    for (int i = 0; i < bins.used(); ++i)
        counted += bins.bin(i).passed;
    // A widening that lost a bin's count, or added it twice, would show as a difference here.
    QCOMPARE(counted, total);
    // A step at a time already covered lands in the bin of its time.
    ++bins.at(0).failed;
    QCOMPARE(bins.bin(0).failed, 1);
}

void TestReport::timeBinsTakeAClockFarOff()
{
    TimeBins<DurationBin> bins(10);
    bins.at(5).add(3);
    bins.at(std::numeric_limits<qint64>::max() - 1).add(7); // must neither hang nor overflow
    bins.at(-50).add(1);                                     // before the start: the first bin
    qint64 count = 0;
    for (int i = 0; i < bins.used(); ++i)
        count += bins.bin(i).count;
    // The sample before the start and the one at the far end are both counted, not dropped as out
    // of range.
    QCOMPARE(count, 3);
}

void TestReport::quantilesAreExactWhileFew()
{
    DurationStats stats;
    for (const qint64 ms : {50, 10, 40, 20, 30})
        stats.add(ms);
    QVERIFY(stats.exact());
    // The quantile is the value at rank ceil(p * n), with no interpolation. For the five values 10
    // to 50, p = 0.5 gives rank 3 (30), 0.95 gives ceil(4.75) = 5 (50), and 0.2 gives rank 1 (10).
    QCOMPARE(stats.quantile(0.5), 30.0);
    QCOMPARE(stats.quantile(0.95), 50.0);
    QCOMPARE(stats.quantile(0.2), 10.0);
    QCOMPARE(stats.maxMs(), 50);
    DurationStats other;
    other.add(60);
    stats.merge(other);
    QCOMPARE(stats.count(), 6);
    // With 60 merged in, the rank is ceil(0.5 * 6) = 3, still 30; a median that averaged the
    // middle pair would say 35.
    QCOMPARE(stats.quantile(0.5), 30.0);
    QCOMPARE(DurationStats().quantile(0.5), 0.0);
}

void TestReport::quantilesStayNearPastTheExactLimit()
{
    // The seed is fixed so that a failure repeats from run to run with the same library.
    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> times(100, 900);
    DurationStats stats;
    QList<qint64> all;
    for (int i = 0; i < 50'000; ++i) {
        const qint64 ms = times(random);
        stats.add(ms);
        all.append(ms);
    }
    QVERIFY(!stats.exact());
    std::sort(all.begin(), all.end());
    for (const double p : {0.5, 0.95}) {
        // The reference uses the same rank rule on the sorted samples; the - 1 turns a rank into
        // an index, so the median of 50,000 is at index 24,999.
        const double exact = double(all.at(qsizetype(std::ceil(p * double(all.size()))) - 1));
        // Past the limit an error of 2 % is allowed: 10 ms at a true value of 500 ms.
        QVERIFY2(std::abs(stats.quantile(p) - exact) <= 0.02 * exact,
                 qPrintable(u"p%1: %2 against %3"_s.arg(p).arg(stats.quantile(p)).arg(exact)));
    }
    // The maximum gets no such tolerance: it stays exact after the single values are given up.
    QCOMPARE(stats.maxMs(), all.last());
}

namespace {

DiagramEntry block(DiagramEntry::Kind kind, qint64 timeMs, const QByteArray &bytes, const QString &note = QString())
{
    DiagramEntry entry;
    entry.kind = kind;
    entry.timeMs = timeMs;
    entry.bytes = bytes;
    entry.note = note;
    return entry;
}

int count(const QByteArray &text, const char *what)
{
    return int(text.count(what));
}

} // namespace

void TestReport::diagramDrawsEachBlockWithItsNoteAndGap()
{
    SequenceDiagram diagram;
    diagram.add(block(DiagramEntry::Kind::Sent, 1000, "\x05", u"<ENQ> attempt 1 of 3"_s));
    DiagramEntry answer = block(DiagramEntry::Kind::Received, 1086, "\x15", u"<NAK> refused"_s);
    // The block helper leaves this flag at its default, so an entry that failed is marked by hand
    // before it is added.
    answer.failing = true;
    diagram.add(answer);
    const QByteArray svg = diagram.svg(u"exchange"_s);
    QCOMPARE(count(svg, "class=\"block\""), 2);
    QCOMPARE(count(svg, "data-direction=\"sent\""), 1);
    QCOMPARE(count(svg, "data-failing=\"true\""), 1);
    QVERIFY(svg.contains("&lt;ENQ&gt; attempt 1 of 3"));
    // The gap is the difference of the two times: 1086 - 1000.
    QVERIFY(svg.contains("+86 ms"));
    QVERIFY(svg.contains("SD: 05"));
    QVERIFY(svg.contains("RD: 15"));
}

void TestReport::floodIsCountedNotDrawn()
{
    SequenceDiagram diagram;
    diagram.add(block(DiagramEntry::Kind::Sent, 0, "\x05"));
    // Ten blocks share each millisecond, from 1 to 10,000 ms, all in one direction with nothing
    // between them.
    for (int i = 0; i < 100'000; ++i)
        diagram.add(block(DiagramEntry::Kind::Received, 1 + i / 10, QByteArray(20, 'x')));
    diagram.add(block(DiagramEntry::Kind::Sent, 20'000, "\x06"));
    const QByteArray svg = diagram.svg(u"flood"_s);
    QCOMPARE(diagram.blocks(), 100'002);
    // The two sent blocks around the flood are drawn as well as its first few. The literals below
    // assume FloodShown is 4: 100,000 - 4 = 99,996 blocks of 20 bytes, 1,999,920 in all.
    QCOMPARE(count(svg, "class=\"block\""), 2 + SequenceDiagram::FloodShown);
    QVERIFY(svg.contains("data-blocks=\"99996\""));
    QVERIFY(svg.contains("99996 more blocks from the unit (1999920 bytes"));
    QVERIFY2(svg.size() < 50'000, qPrintable(QString::number(svg.size())));
}

void TestReport::longTraceKeepsHeadAndTail()
{
    SequenceDiagram diagram;
    for (int i = 0; i < 50'000; ++i) {
        // The directions alternate, so no run is long enough to be folded as a flood. Each sent
        // block carries its own number as text, which lets the checks below find the first and the
        // last one.
        diagram.add(block(DiagramEntry::Kind::Sent, i * 200, QByteArray::number(i)));
        diagram.add(block(DiagramEntry::Kind::Received, i * 200 + 100, "\x06"));
    }
    const QByteArray svg = diagram.svg(u"long"_s);
    const qint64 rows = SequenceDiagram::HeadRows + SequenceDiagram::TailRows;
    // Each of the 100,000 blocks would take one row; what exceeds the head and the tail is only
    // counted.
    QCOMPARE(diagram.rowsLeftOut(), 100'000 - rows);
    QCOMPARE(count(svg, "class=\"block\""), int(rows));
    QVERIFY(svg.contains(QByteArray::number(100'000 - rows) + " rows left out here"));
    QVERIFY(svg.contains(">0<"));      // the first block
    QVERIFY(svg.contains(">49999<"));  // and the last
    QVERIFY2(svg.size() < 1'500'000, qPrintable(QString::number(svg.size())));
}

void TestReport::silenceIsFolded()
{
    SequenceDiagram diagram;
    diagram.add(block(DiagramEntry::Kind::Sent, 0, "\x05"));
    // 3,600,000 ms after the first block, exactly one hour.
    diagram.add(block(DiagramEntry::Kind::Sent, 3'600'000, "\x05"));
    const QByteArray svg = diagram.svg(u"quiet"_s);
    QVERIFY(svg.contains("quiet for 1 h 00 min"));
    QCOMPARE(count(svg, "class=\"silence\""), 1);
    // The gap is said by the fold, not drawn as an hour of page.
    const QRegularExpression height(u"height=\"([0-9.]+)\" viewBox"_s);
    QVERIFY(height.match(QString::fromLatin1(svg)).captured(1).toDouble() < 300);
}

void TestReport::stepsAreBandsWithTheirResult()
{
    SequenceDiagram diagram;
    DiagramEntry start;
    start.kind = DiagramEntry::Kind::StepStart;
    start.text = u"2 Read"_s;
    diagram.add(start);
    diagram.add(block(DiagramEntry::Kind::Sent, 10, "\x05"));
    // The end marker is a copy of the start, so both carry the same step text; only the kind and
    // the result differ.
    DiagramEntry end = start;
    end.kind = DiagramEntry::Kind::StepEnd;
    end.result = u"fail"_s;
    diagram.add(end);
    const QByteArray svg = diagram.svg(u"steps"_s);
    QCOMPARE(count(svg, "class=\"band\""), 1);
    QVERIFY(svg.contains("data-result=\"fail\""));
    // The band's label joins the step's text and its result. The dash is not ASCII and is compared
    // as UTF-8 bytes.
    QVERIFY(svg.contains("2 Read — fail"));
}

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
