// What a run prints on the terminal, with names that try to take it over: a
// step title, a device and a problem that carry escape sequences, a line
// feed and characters that turn the line around. The progress lines and the
// end table show them escaped, and nothing else of theirs changes.

#include "runner/progressprinter.h"
#include "runner/resulttable.h"

#include <QtTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// What a printer wrote to its stream.
class CapturedStream {
public:
    // std::tmpfile opens an unnamed file for writing and reading that disappears once it is
    // closed, so a test leaves nothing on the disk.
    CapturedStream() : m_file(std::tmpfile()) {}
    ~CapturedStream()
    {
        if (m_file)
            std::fclose(m_file);
    }
    std::FILE *file() const { return m_file; }
    QByteArray text() const
    {
        // The printer wrote through this same FILE, and C wants a flush or a seek between writing
        // and reading on one stream. The rewind also makes the read start at the first byte
        // printed.
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray all;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            all.append(buffer, qsizetype(n));
        return all;
    }

private:
    std::FILE *m_file;
};

bool hasRawControl(const QByteArray &text)
{
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xE2 would be negative and count as below
        // 0x20. The cast keeps text outside ASCII from being taken for a control character.
        const uchar code = uchar(c);
        if ((code < 0x20 && code != '\n') || code == 0x7F)
            return true;
    }
    return text.contains("\xC2\x9B") || text.contains("\xE2\x80\xAE"); // CSI, right-to-left override
}

} // namespace

class TestRunPrinters : public QObject {
    Q_OBJECT

private slots:
    void hostileTexts_data();
    void progressLines();
    // Qt Test looks for a data slot named after the test, so both tests forward to the one table
    // and meet the same texts.
    void progressLines_data() { hostileTexts_data(); }
    void endTable();
    void endTable_data() { hostileTexts_data(); }
};

void TestRunPrinters::hostileTexts_data()
{
    // The second column is the exact text expected: an ASCII control character as two hex digits,
    // as <1B>, the others by code point, as <U+202E>. The printable rest of a sequence, such as
    // [2J, stays.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clear the screen") << u"1 Reset\x1B[2J\x1B[H"_s << u"1 Reset<1B>[2J<1B>[H"_s;
    QTest::newRow("window title") << u"1 Reset\x1B]0;pwned\x07"_s << u"1 Reset<1B>]0;pwned<07>"_s;
    QTest::newRow("a false pass") << u"1 Reset  FAIL\r1 Reset  pass"_s << u"1 Reset  FAIL<0D>1 Reset  pass"_s;
    QTest::newRow("a line of its own") << u"1 Reset\nsim-2  (1/1)  1 Reset  pass"_s
                                       << u"1 Reset<0A>sim-2  (1/1)  1 Reset  pass"_s;
    QTest::newRow("C1 CSI") << u"1 Reset\u009B2J"_s << u"1 Reset<U+009B>2J"_s;
    QTest::newRow("turned around") << u"1 \u202Etesa\u202C"_s << u"1 <U+202E>tesa<U+202C>"_s;
}

void TestRunPrinters::progressLines()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    CapturedStream out;
    {
        // The inner block ends the printer before the stream is read, so anything it writes as it
        // is destroyed is checked too.
        ProgressPrinter printer({u"sim-1"_s}, 3, false, out.file());
        printer.stepStarted(0, 1, text);
        StepProgress failed;
        failed.ordinal = 1;
        failed.title = text;
        failed.status = StepRecord::Status::Failed;
        failed.summary = u"cannot open "_s + text;
        printer.stepFinished(failed);
        StepProgress skipped = failed;
        skipped.ordinal = 2;
        skipped.status = StepRecord::Status::Skipped;
        printer.stepFinished(skipped);
        StepProgress portError = failed;
        portError.ordinal = 0;
        printer.stepFinished(portError);
    }
    const QByteArray printed = out.text();
    QVERIFY2(!hasRawControl(printed), printed.toHex(' ').constData());
    // Three finished steps carry the text twice, in title and summary, which makes six. A seventh,
    // say from stepStarted, would fail here.
    QCOMPARE(printed.count(shown.toUtf8()), 6);
    // One line feed per finished step. A raw one from the text would add to the three.
    QCOMPARE(printed.count('\n'), 3);
}

void TestRunPrinters::endTable()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    RunRecord run;
    UnitRecord unit;
    unit.name = u"sim-1"_s;
    unit.device = text;
    StepRecord passed;
    passed.status = StepRecord::Status::Passed;
    passed.title = text;
    passed.ordinal = 1;
    StepRecord skipped;
    skipped.status = StepRecord::Status::Skipped;
    skipped.title = text;
    skipped.ordinal = 2;
    skipped.problems << u"the unit's port "_s + text + u" did not open"_s;
    unit.steps << passed << skipped;
    // The steps are put in the list directly, not through UnitRecord::add, so the counts are set
    // by hand to agree with them.
    unit.passedSteps = 1;
    unit.skippedSteps = 1;
    run.units << unit;
    const QByteArray printed = resultTable(run).toUtf8();
    QVERIFY2(!hasRawControl(printed), printed.toHex(' ').constData());
    // The text stands in four places of the record, the device, two titles and a problem, and the
    // table is expected to show three of them.
    QCOMPARE(printed.count(shown.toUtf8()), 3);
}

QTEST_GUILESS_MAIN(TestRunPrinters)
#include "tst_runprinters.moc"
