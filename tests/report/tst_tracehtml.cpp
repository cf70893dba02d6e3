// cardtool --show-trace TRACE --html PAGE: the trace drawn as a page that a
// browser opens on its own (no request leaves the file, no console error),
// with every block, the steps as bands, a flood as a count, and a bad trace
// told by its file and line.

#include "tests/support/filecontents.h"
#include "tests/support/headlesschromium.h"
#include "tests/support/programrun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the built cardtool on traces written for each test and judges the page it leaves behind.
// The helpers below put a trace together line by line, draw() runs the program on it and returns
// its exit code, and the page is then either loaded in headless Chromium, to check its DOM and
// console, or read as plain bytes. The tests share one temporary folder, so each uses file names
// of its own. The exit codes they expect are 0 when a page was drawn, 1 when the trace cannot be
// opened, and 2 for wrong usage.
constexpr int ProgramTimeoutMs = 60000; // only guards against a hang
constexpr int BrowserTimeoutMs = 90000;

QByteArray record(qint64 time, const char *direction, const QByteArray &hex, const QByteArray &note)
{
    return "{\"time\":" + QByteArray::number(time) + ",\"direction\":\"" + direction + "\",\"bytes\":\"" + hex
           + "\",\"note\":\"" + note + "\"}\n";
}

// A step's marker is a verdict record without bytes, so it never counts as a block. Only an end
// marker passes a result, and then the outcome is always nak, which the page shows as "fail
// (nak)".
QByteArray marker(qint64 time, const char *phase, const char *title, const char *result = nullptr)
{
    QByteArray line = "{\"time\":" + QByteArray::number(time) + ",\"direction\":\"verdict\",\"bytes\":\"\",\"step\":\""
                      + phase + "\",\"title\":\"" + title + "\",\"ordinal\":1";
    if (result)
        line += QByteArray(",\"result\":\"") + result + "\",\"outcome\":\"nak\",\"missed\":\"nak\",\"problems\":[]";
    return line + "}\n";
}

// Has to come first in a trace: the bad trace below still gets its page because this line could be
// read.
const QByteArray Header = "{\"format\":\"cardtool-trace\",\"version\":1,\"line\":\"9600,e,7,1\",\"bcc\":1,"
                          "\"tool\":\"cardtool 1.0.0\"}\n";

// The pattern is a regular expression, so any special character in it needs escaping.
int countOf(const QString &dom, const QString &pattern)
{
    return int(dom.count(QRegularExpression(pattern)));
}

} // namespace

class TestTraceHtml : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageStandsAloneAndShowsEveryBlock();
    void floodIsOneRowWithItsCount();
    void badTraceIsToldByItsLine();
    void cutTraceDrawsWhatCameBefore();
    void needsAShowTrace();

private:
    int draw(const QString &trace, const QString &page, QString *errors = nullptr);
    QTemporaryDir m_dir;
};

// Qt Test runs this before the other slots and skips them all if it fails, so without Chromium not
// even the tests that need no browser are run.
void TestTraceHtml::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (chromiumProgram().isEmpty())
        QFAIL("no chromium on PATH: scripts/install-deps installs it");
}

// Returns the exit code and, if asked, replaces *errors with this run's standard error, so one
// string can serve several runs.
int TestTraceHtml::draw(const QString &trace, const QString &page, QString *errors)
{
    const ProgramResult result = ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM),
                                                 {u"--show-trace"_s, trace, u"--html"_s, page}, ProgramTimeoutMs);
    if (errors)
        *errors = result.err;
    return result.exitCode;
}

void TestTraceHtml::pageStandsAloneAndShowsEveryBlock()
{
    const QString trace = writeInput(m_dir.path(), u"steps.jsonl"_s,
                                     Header + marker(100, "start", "1 Read")
                                         + record(102, "sent", "05", "<ENQ> attempt 1 of 3")
                                         + record(189, "received", "15", "<NAK> refused")
                                         + record(190, "verdict", "", "message line: Status : NAK received")
                                         + marker(191, "end", "1 Read", "fail")
                                         // a name that tries to break out of the page
                                         + marker(300, "start", "2 <script>alert(1)</script>")
                                         + record(302, "sent", "05", "<ENQ> attempt 1 of 3")
                                         + record(390, "received", "06", "<ACK> accepted")
                                         // the trace keeps its words as Latin-1
                                         + record(391, "verdict", "", "message line: caf\\u00e9"));
    const QString page = m_dir.filePath(u"steps.html"_s);
    QString errors;
    QCOMPARE(draw(trace, page, &errors), 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    const PageLoad load = loadPage(page, BrowserTimeoutMs);
    QVERIFY2(load.loaded, qPrintable(load.error));
    QVERIFY2(load.console.isEmpty(), qPrintable(load.console.join(u'\n')));
    QVERIFY2(outsideReferences(load.dom).isEmpty(), qPrintable(outsideReferences(load.dom).join(u'\n')));
    // Two ENQs, one NAK and one ACK; the verdict records and the step markers are not blocks.
    QCOMPARE(countOf(load.dom, u"class=\"block\""_s), 4);
    QCOMPARE(countOf(load.dom, u"data-direction=\"sent\""_s), 2);
    // The second step has a start marker but no end, and still gets its band.
    QCOMPARE(countOf(load.dom, u"class=\"band\""_s), 2);
    QVERIFY(load.dom.contains(u"1 Read — fail (nak)"_s));
    // No record says which block failed: the program has to find it from the step's end marker.
    QCOMPARE(countOf(load.dom, u"data-failing=\"true\""_s), 1); // the NAK that failed step 1
    QVERIFY(load.dom.contains(u"&lt;NAK&gt; refused"_s));
    QVERIFY(load.dom.contains(u"message line: caf\u00e9"_s));
    QVERIFY(load.dom.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;"_s));
    QVERIFY(!load.dom.contains(u"<script>alert"_s));
    // Each ENQ is a single byte, so two blocks make two bytes.
    QVERIFY(load.dom.contains(u"Blocks sent</th><td>2 (2 bytes)"_s));
}

void TestTraceHtml::floodIsOneRowWithItsCount()
{
    QByteArray flood = Header + record(0, "sent", "05", "<ENQ> attempt 1 of 3");
    // A hundred blocks of four bytes share each millisecond, from 1 to 2,000 ms.
    for (int i = 0; i < 200'000; ++i)
        flood += record(1 + i / 100, "received", "41424344", "");
    const QString trace = writeInput(m_dir.path(), u"flood.jsonl"_s, flood);
    const QString page = m_dir.filePath(u"flood.html"_s);
    QCOMPARE(draw(trace, page), 0);
    // The limit comes to less than one byte for each received block, so the page cannot be listing
    // them.
    QVERIFY2(QFileInfo(page).size() < 200'000, qPrintable(QString::number(QFileInfo(page).size())));
    const PageLoad load = loadPage(page, BrowserTimeoutMs);
    QVERIFY2(load.loaded, qPrintable(load.error));
    QVERIFY2(load.console.isEmpty(), qPrintable(load.console.join(u'\n')));
    // The first four received blocks are drawn and the other 199,996 only counted; the total below
    // still covers all 200,000, at 4 bytes each.
    QVERIFY(load.dom.contains(u"data-blocks=\"199996\""_s));
    QVERIFY(load.dom.contains(u"Blocks received</th><td>200000 (800000 bytes)"_s));
}

void TestTraceHtml::badTraceIsToldByItsLine()
{
    const QString trace = writeInput(m_dir.path(), u"bad.jsonl"_s, Header + "{\"time\":1,\"direction\":\"sideways\"}\n");
    const QString page = m_dir.filePath(u"bad.html"_s);
    QString errors;
    QCOMPARE(draw(trace, page, &errors), 0); // the header read: the page says where it broke off
    const QByteArray html = contentsOf(page);
    QVERIFY(html.contains("could not be read to its end: "));
    QVERIFY(html.contains("bad.jsonl:2"));

    // A trace that cannot be opened is different: there is nothing to draw, so the program fails
    // and leaves no page.
    QCOMPARE(draw(m_dir.filePath(u"missing.jsonl"_s), m_dir.filePath(u"missing.html"_s), &errors), 1);
    QVERIFY2(errors.contains(u"missing.jsonl"_s), qPrintable(errors));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(u"missing.html"_s)));
}

void TestTraceHtml::cutTraceDrawsWhatCameBefore()
{
    QByteArray cut = Header + record(0, "sent", "05", "<ENQ> attempt 1 of 3") + record(90, "received", "06", "");
    // The last line stops inside a key and has no line break.
    cut += "{\"time\":95,\"direction\":\"sent\",\"by"; // the disk filled in the middle of a record
    const QString trace = writeInput(m_dir.path(), u"cut.jsonl"_s, cut);
    const QString page = m_dir.filePath(u"cut.html"_s);
    QCOMPARE(draw(trace, page), 0);
    const QByteArray html = contentsOf(page);
    QVERIFY(html.contains("class=\"banner\""));
    // The two complete records before the cut are still drawn, under the banner.
    QCOMPARE(html.count("class=\"block\""), 2);
}

void TestTraceHtml::needsAShowTrace()
{
    QString errors;
    // Calls the program directly because draw() always passes --show-trace.
    const ProgramResult result =
        ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), {u"--html"_s, m_dir.filePath(u"x.html"_s)}, ProgramTimeoutMs);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(u"--html goes with --show-trace"_s), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestTraceHtml)
#include "tst_tracehtml.moc"
