// cardtool run --html: the page of real runs (failures, a lost unit, an
// interrupted run), opened in headless chromium as a reader opens it: it
// loads nothing from outside and prints no console error, and every figure
// it shows equals the JSON report's of the same run.

#include "tests/support/filecontents.h"
#include "tests/support/headlesschromium.h"
#include "tests/support/programrun.h"
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Runs cardtool on simulated units and checks the page it writes. initTestCase makes one run with
// planned faults and keeps its page path, JSON report and exit code in members; the next three
// tests only read those, and the last four start runs of their own. The helpers before the class
// reduce the JSON and the page to comparable figures. They read the page with regular expressions
// over raw markup, so the attribute order they spell out must match what the program writes.
constexpr int RunTimeoutMs = 180000; // only guards against a hang; a run takes seconds
constexpr int BrowserTimeoutMs = 90000;

// One step's tally; a failed run counts in both fields, so failures never exceeds runs.
struct Counts {
    qint64 runs = 0;
    qint64 failures = 0;
    bool operator==(const Counts &other) const { return runs == other.runs && failures == other.failures; }
};

// Cuts one bracketed group, with the space before it, off the end of a title, so that the rounds
// of a repeated step share one key: "2.2 Read (x)" becomes "2.2 Read". Brackets elsewhere in the
// title stay.
QString baseTitle(QString title)
{
    static const QRegularExpression rounds(u" \\([^()]*\\)$"_s);
    return title.remove(rounds);
}

// What the JSON report says of each step of the file, over all units.
QMap<QString, Counts> jsonStepCounts(const QJsonObject &report)
{
    QMap<QString, Counts> counts;
    for (const QJsonValue &unit : report.value(u"units"_s).toArray()) {
        for (const QJsonValue &value : unit.toObject().value(u"steps"_s).toArray()) {
            const QJsonObject step = value.toObject();
            // A skipped step never ran, so it adds nothing to runs; entries of another kind are
            // not steps.
            if (step.value(u"kind"_s).toString() != u"step"_s || step.value(u"result"_s).toString() == u"skipped"_s)
                continue;
            // Indexing creates a zeroed entry the first time a title is seen, so a step that only
            // passes still gets a key with 0 failures.
            Counts &entry = counts[baseTitle(step.value(u"title"_s).toString())];
            ++entry.runs;
            if (step.value(u"result"_s).toString() == u"fail"_s)
                ++entry.failures;
        }
    }
    return counts;
}

// What the page says of each step.
QMap<QString, Counts> pageStepCounts(const QString &html)
{
    QMap<QString, Counts> counts;
    static const QRegularExpression row(u"<tr class=\"step\" data-step=\"([^\"]*)\" data-runs=\"(\\d+)\" data-failures=\"(\\d+)\""_s);
    QRegularExpressionMatchIterator it = row.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Assigns where jsonStepCounts adds up: the page is expected to hold one row per step,
        // already summed over rounds and units. The title is taken as it stands in the markup,
        // with no entities decoded.
        counts[match.captured(1)] = {match.captured(2).toLongLong(), match.captured(3).toLongLong()};
    }
    return counts;
}

// Reads one numeric attribute from a unit's row. The [^>]* lets other attributes stand between but
// keeps the match inside the one tag. Without a match the result is empty, which toLongLong()
// turns into 0.
QString unitAttribute(const QString &html, const QString &unit, const QString &name)
{
    const QRegularExpression row(u"<tr class=\"unit\" data-unit=\"%1\"[^>]* data-%2=\"(\\d+)\""_s.arg(
        QRegularExpression::escape(unit), name));
    return row.match(html).captured(1);
}

// The sum of one count over the marks of a unit's strip.
qint64 stripSum(const QString &html, const QString &unit, const QString &name)
{
    const qsizetype from = html.indexOf(u"<tr class=\"unit\" data-unit=\"%1\""_s.arg(unit));
    // The search stops at the row's own end, so marks on the strips of other units are not added
    // in.
    const qsizetype to = html.indexOf(u"</tr>"_s, from);
    static const QRegularExpression mark(u"<g class=\"mark\" data-failed=\"(\\d+)\" data-flaky=\"(\\d+)\" data-passed=\"(\\d+)\""_s);
    // The group numbers follow the attribute order in the pattern above; any name other than
    // failed or flaky reads the passed count.
    const int group = name == u"failed"_s ? 1 : name == u"flaky"_s ? 2 : 3;
    qint64 sum = 0;
    QRegularExpressionMatchIterator it = mark.globalMatch(html.mid(from, to - from));
    while (it.hasNext())
        sum += it.next().captured(group).toLongLong();
    return sum;
}

// Returns a summary cell's text up to its first tag. A cell that opens with a tag, as "result"
// does, gives an empty string, so passingRunSaysSo looks for that one in the markup itself.
QString summaryValue(const QString &html, const QString &id)
{
    const QRegularExpression cell(u"<td id=\"%1\">([^<]*)"_s.arg(id));
    return cell.match(html).captured(1).trimmed();
}

QString textOf(const QString &path)
{
    return QString::fromUtf8(contentsOf(path));
}

} // namespace

// Qt Test calls the slots in the order declared, initTestCase first; if that fails, none of the
// tests run, so they can rely on m_page and m_json being filled.
class TestHtmlRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void figuresEqualTheJsonReport();
    void pageOpensOnItsOwn();
    void failuresAreDrawnWithTheirExchange();
    void interruptedRunSaysSoAtTheTop();
    void passingRunSaysSo();
    void fullDiskIsSaidAtTheTop();
    void fullDiskKeepsTheOldPage();

private:
    QTemporaryDir m_dir;
    QString m_page;
    QJsonObject m_json;
    // Kept from the process itself, to be held against the exit_status the JSON report claims.
    int m_exitCode = -1;
};

void TestHtmlRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Each unit gets its own fault: sim-1 misses one answer and passes on the retry, sim-2 fails
    // Read in all four rounds, sim-3 is lost. on-fail: continue lets sim-2 go on to collect its
    // four failures. Adding or moving steps changes numbers the tests spell out, such as "2.2
    // Read" and the count of 4.
    const QString sequence = writeInput(m_dir.path(), u"night.yaml"_s, R"(name: night
on-fail: continue
steps:
  - command: Reset
  - repeat: 4
    steps:
      - command: Status Check
      - command: Read
        simulate: {fault: garbage, at: data, unit: sim-2}
  - command: Status Check
    retry: 1
    simulate: {fault: no-answer, at: enq, unit: sim-1}
  - command: Reset
    simulate: {fault: hang-up, at: frame, unit: sim-3}
  - command: Reset
)");
    m_page = m_dir.filePath(u"night.html"_s);
    const QString json = m_dir.filePath(u"night.json"_s);
    const ProgramResult run =
        ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM),
                        {u"run"_s, u"--simulate"_s, u"3"_s, u"--json"_s, json, u"--html"_s, m_page, sequence}, RunTimeoutMs);
    m_exitCode = run.exitCode;
    QVERIFY2(m_exitCode == 3, qPrintable(run.out + run.err)); // a unit lost: a rig problem
    QJsonParseError error;
    m_json = QJsonDocument::fromJson(contentsOf(json), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
}

void TestHtmlRun::figuresEqualTheJsonReport()
{
    const QString html = textOf(m_page);
    qint64 passed = 0, failed = 0, skipped = 0;
    for (const QJsonValue &value : m_json.value(u"units"_s).toArray()) {
        const QJsonObject unit = value.toObject();
        const QString name = unit.value(u"name"_s).toString();
        QCOMPARE(unitAttribute(html, name, u"passed"_s).toLongLong(), unit.value(u"passed"_s).toInteger());
        QCOMPARE(unitAttribute(html, name, u"failed"_s).toLongLong(), unit.value(u"failed"_s).toInteger());
        QCOMPARE(unitAttribute(html, name, u"skipped"_s).toLongLong(), unit.value(u"skipped"_s).toInteger());
        passed += unit.value(u"passed"_s).toInteger();
        failed += unit.value(u"failed"_s).toInteger();
        skipped += unit.value(u"skipped"_s).toInteger();
    }
    QCOMPARE(summaryValue(html, u"passed"_s).toLongLong(), passed);
    QCOMPARE(summaryValue(html, u"failed"_s).toLongLong(), failed);
    QCOMPARE(summaryValue(html, u"skipped"_s).toLongLong(), skipped);
    QCOMPARE(summaryValue(html, u"flaky"_s).toLongLong(), m_json.value(u"flaky"_s).toInteger());
    // Agreement alone would also hold if both reports said 0; the fixed number proves that the
    // flaky step was noticed.
    QCOMPARE(summaryValue(html, u"flaky"_s).toLongLong(), 1); // sim-1's Status Check, on its retry
    QCOMPARE(unitAttribute(html, u"sim-1"_s, u"flaky"_s).toLongLong(), 1);
    // The strips hold every step: sim-2's failures, sim-1's flaky step, the passes.
    QCOMPARE(stripSum(html, u"sim-2"_s, u"failed"_s), 4);
    QCOMPARE(stripSum(html, u"sim-1"_s, u"flaky"_s), 1);
    // A step that passed on its retry counts as passed in the row but is marked flaky on the
    // strip, so the strip's passed sum is one short.
    QCOMPARE(stripSum(html, u"sim-1"_s, u"passed"_s) + 1, unitAttribute(html, u"sim-1"_s, u"passed"_s).toLongLong());
    QCOMPARE(summaryValue(html, u"units"_s).toInt(), m_json.value(u"units"_s).toArray().size());
    // The cell goes on in words after the number, as in "0 — every step passed", hence only the
    // start is compared.
    QVERIFY(summaryValue(html, u"exit-status"_s).startsWith(QString::number(m_json.value(u"exit_status"_s).toInt())));
    QCOMPARE(m_json.value(u"exit_status"_s).toInt(), m_exitCode);

    const QMap<QString, Counts> fromJson = jsonStepCounts(m_json);
    const QMap<QString, Counts> fromPage = pageStepCounts(html);
    // QMap keys come sorted, so the lists compare directly. This also catches a step that only the
    // page has, which the loop below, walking the JSON's keys, would miss.
    QCOMPARE(fromPage.keys(), fromJson.keys());
    for (auto it = fromJson.cbegin(); it != fromJson.cend(); ++it) {
        QVERIFY2(fromPage.value(it.key()) == it.value(),
                 qPrintable(u"%1: page %2/%3, JSON %4/%5"_s.arg(it.key())
                                .arg(fromPage.value(it.key()).runs)
                                .arg(fromPage.value(it.key()).failures)
                                .arg(it.value().runs)
                                .arg(it.value().failures)));
    }
    QCOMPARE(fromPage.value(u"2.2 Read"_s).failures, 4); // garbage on sim-2, every round
}

void TestHtmlRun::pageOpensOnItsOwn()
{
    // A missing browser fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (chromiumProgram().isEmpty())
        QFAIL("no chromium on PATH: scripts/install-deps installs it");
    const PageLoad load = loadPage(m_page, BrowserTimeoutMs);
    QVERIFY2(load.loaded, qPrintable(load.error));
    QVERIFY2(load.console.isEmpty(), qPrintable(load.console.join(u'\n')));
    QVERIFY2(outsideReferences(load.dom).isEmpty(), qPrintable(outsideReferences(load.dom).join(u'\n')));
    // One row and one strip for each of the three simulated units, the lost one included.
    QCOMPARE(load.dom.count(u"<tr class=\"unit\""_s), 3);
    QCOMPARE(load.dom.count(u"class=\"strip\""_s), 3);
    QVERIFY(load.dom.contains(u"data-command=\"Read\""_s));
    // The lost unit is marked on its strip, in words as well as colour.
    QVERIFY(load.dom.contains(u">lost</text>"_s));
}

void TestHtmlRun::failuresAreDrawnWithTheirExchange()
{
    const QString html = textOf(m_page);
    QVERIFY(html.contains(u"data-unit=\"sim-2\">sim-2: 4 failed"_s));
    // A lower bound: five failures are certain, and further ones on the page are allowed.
    QCOMPARE(html.count(u"<details class=\"failure\""_s) >= 4 + 1, true); // sim-2's four, sim-3's loss
    QVERIFY(html.contains(u"class=\"sequence\""_s));
    QVERIFY(html.contains(u"data-failing=\"true\""_s));
    QVERIFY(html.contains(u"not a frame"_s)); // the monitor's note on the garbage
}

void TestHtmlRun::interruptedRunSaysSoAtTheTop()
{
    // A thousand rounds keep the program busy long enough for the signal to arrive in the middle
    // of the run.
    const QString sequence = writeInput(m_dir.path(), u"long.yaml"_s, R"(name: long
steps:
  - repeat: 1000
    steps:
      - command: Status Check
)");
    const QString page = m_dir.filePath(u"long.html"_s);
    ProgramRun run(QStringLiteral(CARDTOOL_PROGRAM), {u"run"_s, u"--simulate"_s, u"1"_s, u"--html"_s, page, sequence});
    QVERIFY(run.start(RunTimeoutMs));
    // Waits until a first pass is printed; a signal sent earlier could hit the program before the
    // run has begun.
    QVERIFY2(run.waitForOutput(QByteArray("pass"), RunTimeoutMs), run.output().constData());
    QVERIFY(run.signal(SIGINT));
    const ProgramResult result = run.finish(RunTimeoutMs);
    // The shell's convention for a death by signal: SIGINT is 2, so 130 is expected.
    QCOMPARE(result.exitCode, 128 + SIGINT);
    const QString html = textOf(page);
    QVERIFY(html.contains(u"id=\"interrupted\""_s));
    QVERIFY(html.contains(u"interrupted by signal 2"_s));
    QVERIFY(html.contains(u">interrupted</text>"_s));
    // The closing tag shows that the page was written to its end despite the interruption.
    QVERIFY(html.trimmed().endsWith(u"</html>"_s));
}

void TestHtmlRun::passingRunSaysSo()
{
    const QString page = m_dir.filePath(u"check.html"_s);
    const ProgramResult run =
        ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM),
                        {u"run"_s, u"--simulate"_s, u"1"_s, u"--html"_s, page,
                         QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/production-check.yaml")},
                        RunTimeoutMs);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QString html = textOf(page);
    QVERIFY(html.contains(u"<td id=\"result\"><span class=\"ok\""_s));
    QVERIFY(html.contains(u"0 — every step passed"_s));
    QVERIFY(html.contains(u"No step failed."_s));
    // The closing quote is left out on purpose: the text then also matches a banner with a second
    // class, such as "banner write-problem".
    QVERIFY(!html.contains(u"class=\"banner"_s));
}

void TestHtmlRun::fullDiskIsSaidAtTheTop()
{
    // The traces fill their disk in the middle of the run; the page, on
    // another disk, says so above everything else.
    ScratchNodes scratch;
    // The directory is the mount point and has to exist before mountDisk is called.
    QVERIFY(QDir().mkpath(scratch.filePath(u"disk"_s)));
    const QString disk = scratch.mountDisk(u"disk"_s, 16);
    if (disk.isEmpty())
        QSKIP("mounting a tmpfs needs root");
    QFile filler(disk + u"/filler"_s);
    // QFile buffers what it writes, so a full disk may only show at flush(); checking both makes
    // sure that the 12288 bytes really take up room before the run starts.
    QVERIFY(filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(3 * 4096, 'f')) == 3 * 4096 && filler.flush());
    filler.close();
    const QString sequence = writeInput(scratch.path(), u"long.yaml"_s,
                                        "name: long\nsteps:\n  - repeat: 20\n    steps:\n      - command: Reset\n");
    const QString page = scratch.filePath(u"page.html"_s);
    const ProgramResult run = ProgramRun::run(
        QStringLiteral(CARDTOOL_PROGRAM),
        {u"run"_s, u"--simulate"_s, u"1"_s, u"--trace"_s, disk + u"/traces"_s, u"--html"_s, page, sequence}, RunTimeoutMs);
    QCOMPARE(run.exitCode, 3);
    const QString html = textOf(page);
    const qsizetype banner = html.indexOf(u"class=\"banner write-problem\""_s);
    QVERIFY2(banner > 0, qPrintable(html.left(2000)));
    // indexOf gives -1 for text it does not find, so a page without a summary fails here too.
    QVERIFY(banner < html.indexOf(u"class=\"summary\""_s));
    QVERIFY(html.indexOf(u"No space left on device"_s) > banner);
    QVERIFY(html.trimmed().endsWith(u"</html>"_s));
}

void TestHtmlRun::fullDiskKeepsTheOldPage()
{
    // The page itself cannot be written whole: yesterday's stays as it was.
    ScratchNodes scratch;
    QVERIFY(QDir().mkpath(scratch.filePath(u"disk"_s)));
    const QString disk = scratch.mountDisk(u"disk"_s, 16);
    if (disk.isEmpty())
        QSKIP("mounting a tmpfs needs root");
    const QString page = disk + u"/page.html"_s;
    const QByteArray yesterday = "<!DOCTYPE html><html><body>yesterday</body></html>\n";
    // The old page must be in place before the filler takes the remaining room.
    QVERIFY(writeFileContents(page, yesterday));
    QFile filler(disk + u"/filler"_s);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    // The result goes unchecked because a short write is expected here.
    filler.write(QByteArray(16 * 1024, 'f')); // as much as fits
    filler.close();
    const ProgramResult run =
        ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM),
                        {u"run"_s, u"--simulate"_s, u"1"_s, u"--html"_s, page,
                         QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/production-check.yaml")},
                        RunTimeoutMs);
    // The same sequence exits with 0 in passingRunSaysSo, so the 3 comes from the page that could
    // not be written.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(u"No space left on device"_s), qPrintable(run.err));
    // Compared byte for byte: a program that emptied or partly overwrote the old file before
    // running out of room would fail here.
    QCOMPARE(contentsOf(page), yesterday);
}

QTEST_GUILESS_MAIN(TestHtmlRun)
#include "tst_html_run.moc"
