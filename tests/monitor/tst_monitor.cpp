// The monitor log: lines in HEX and ASCII, notes, banners, Clear Monitor, and
// the recovery when the pane cannot take more text.

#include "memorypane.h"
#include "monitorlog.h"
#include "recordingreporter.h"

#include <QtTest>

namespace {

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

const QByteArray startText("Start-up text");

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT

private slots:
    void showMonitor_data();
    void showMonitor();
    void modeChangeAffectsOnlyLaterLines();
    void banners();
    void aboutBannerShape();
    void aboutTwiceWritesItTwice();
    void clear();
    void recovery_data();
    void recovery();
    void lineThatNeverFitsEndsAfterOneRetry_data();
    void lineThatNeverFitsEndsAfterOneRetry();
};

void TestMonitor::showMonitor_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("added");

    const QByteArray frame = hex("02 43 52 43 03 51");
    QTest::newRow("frame sent, HEX") << false << frame << QByteArray("SD:") << QByteArray("\r\nSD:02 43 52 43 03 51");
    QTest::newRow("frame sent, ASCII") << true << frame << QByteArray("SD:") << QByteArray("\r\nSD:") + frame;
    QTest::newRow("ACK received, HEX") << false << hex("06") << QByteArray("RD:") << QByteArray("\r\nRD:06");
    QTest::newRow("marked empty block") << false << QByteArray() << QByteArray("RD:") << QByteArray("\r\nRD:");
    QTest::newRow("marked empty block, ASCII") << true << QByteArray() << QByteArray("RD:") << QByteArray("\r\nRD:");
    QTest::newRow("empty note") << false << QByteArray() << QByteArray() << QByteArray("\r\n");
    QTest::newRow("note is not converted") << false << QByteArray("   <BCC Error>") << QByteArray()
                                           << QByteArray("\r\n   <BCC Error>");
    QTest::newRow("note with CR LF breaks into lines") << true << QByteArray("one\r\ntwo") << QByteArray()
                                                       << QByteArray("\r\none\r\ntwo");
    QTest::newRow("ASCII: CR and NUL become code 1, LF stays")
        << true << QByteArray("A\rB\nC\0D", 7) << QByteArray("RD:") << QByteArray("\r\nRD:A\x01" "B\nC\x01" "D");
    QTest::newRow("HEX: NUL and high codes") << false << hex("00 ff 80") << QByteArray("RD:")
                                             << QByteArray("\r\nRD:00 FF 80");
}

void TestMonitor::showMonitor()
{
    QFETCH(bool, ascii);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, added);

    RecordingReporter reporter;
    MemoryPane pane;
    pane.content = startText;
    pane.ascii = ascii;
    MonitorLog log(pane);
    const QByteArray sourceBefore = source;

    log.ShowMonitor(source, mode);

    QCOMPARE(pane.content, startText + added);
    QCOMPARE(pane.caret, pane.content.size());
    QCOMPARE(source, sourceBefore);
    // Appending reads only the length, never the whole text.
    QCOMPARE(pane.textReads, 0);
    QCOMPARE(pane.replaceAllCalls, 0);
    QVERIFY(reporter.boxes.isEmpty());
}

void TestMonitor::modeChangeAffectsOnlyLaterLines()
{
    MemoryPane pane;
    MonitorLog log(pane);
    log.ShowMonitor(hex("41 0d"), "SD:");
    pane.ascii = true;
    log.showAsciiBanner();
    log.ShowMonitor(hex("41 0d"), "RD:");
    pane.ascii = false;
    log.showHexBanner();
    log.ShowMonitor(hex("41"), "RD:");

    const QList<QByteArray> expected = {"",
                                        "SD:41 0D",
                                        "------------Next ASCII Mode----------------",
                                        "RD:A\x01",
                                        "------------Next HEX Mode-----------------",
                                        "RD:41"};
    QCOMPARE(pane.lines(), expected);
}

void TestMonitor::banners()
{
    QCOMPARE(MonitorLog::asciiBanner(), QByteArray("------------Next ASCII Mode----------------"));
    QCOMPARE(MonitorLog::asciiBanner().size(), 43);
    QCOMPARE(MonitorLog::hexBanner(), QByteArray("------------Next HEX Mode-----------------"));
    QCOMPARE(MonitorLog::hexBanner().size(), 42);
    QCOMPARE(QByteArray(SoftInfo::SoftTitle), QByteArray("Tamrel RVK/TQL/PJD/WY series product demo software"));
    QCOMPARE(QByteArray(SoftInfo::SoftVersion), QByteArray("Version 0.6 Beta"));
    QCOMPARE(QByteArray(SoftInfo::SoftDate), QByteArray("06/28/2000"));
}

void TestMonitor::aboutBannerShape()
{
    const QByteArray banner = MonitorLog::aboutBanner();
    QVERIFY(!banner.endsWith("\r\n"));
    const QList<QByteArray> lines = banner.split('\n');
    QCOMPARE(lines.size(), 10);
    for (int i = 0; i < 9; ++i)
        QVERIFY2(lines.at(i).endsWith('\r'), qPrintable(QString::number(i + 1)));
    auto line = [&](int number) { return number < 10 ? lines.at(number - 1).chopped(1) : lines.at(9); };

    const QByteArray rule(42, '=');
    QCOMPARE(line(1), rule);
    QCOMPARE(line(2), QByteArray("   Tamrel RVK/TQL/PJD/WY series product demo software"));
    QCOMPARE(line(3), QByteArray("          Version 0.6 Beta    Date:06/28/2000"));
    // The maker's line: our own words, naming the maker, in its frame of blanks.
    const QByteArray maker = line(4);
    QVERIFY(maker.startsWith("        ") && maker.at(8) != ' ');
    QVERIFY(maker.endsWith("   ") && maker.at(maker.size() - 4) != ' ');
    QVERIFY(maker.contains("Tamrel"));
    QCOMPARE(line(5), QByteArray("        RVK-2xx/RVK-3xx series       "));
    QCOMPARE(line(6), QByteArray("        TQL-2xx/TQL-3xx series       "));
    QCOMPARE(line(7), QByteArray("        FJ-6xx-3062/FJ-1xx-3062 series"));
    QCOMPARE(line(8), QByteArray("        WY-2xx series            "));
    QCOMPARE(line(9), QByteArray("        PJD-3xxN/6xxN series     "));
    QCOMPARE(line(10), rule);
}

void TestMonitor::aboutTwiceWritesItTwice()
{
    MemoryPane pane;
    pane.content = startText;
    MonitorLog log(pane);
    log.showAboutBanner();
    log.showAboutBanner();
    const QByteArray banner = MonitorLog::aboutBanner();
    QCOMPARE(pane.content, startText + "\r\n" + banner + "\r\n" + banner);
}

void TestMonitor::clear()
{
    RecordingReporter reporter;
    MemoryPane pane;
    pane.content = startText;
    MonitorLog log(pane);

    log.clear();
    QCOMPARE(pane.content, QByteArray());
    log.clear();
    QCOMPARE(pane.content, QByteArray());

    // The first line after Clear leaves an empty first line.
    log.ShowMonitor(hex("06"), "RD:");
    QCOMPARE(pane.content, QByteArray("\r\nRD:06"));
    QVERIFY(reporter.boxes.isEmpty());

    // A pane that refuses to be emptied: the failure box, nothing else.
    pane.failing.insert(QStringLiteral("replaceAll"), 1);
    log.clear();
    QCOMPARE(pane.content, QByteArray("\r\nRD:06"));
    QCOMPARE(reporter.boxes.size(), 1);
    QVERIFY(reporter.boxes.at(0).critical);
}

void TestMonitor::recovery_data()
{
    QTest::addColumn<QString>("failingMember");
    QTest::addColumn<QByteArray>("mode");

    QTest::newRow("reading the option") << QStringLiteral("isAsciiSelected") << QByteArray("SD:");
    QTest::newRow("reading the length") << QStringLiteral("textLength") << QByteArray("SD:");
    QTest::newRow("placing the caret") << QStringLiteral("setCaretPosition") << QByteArray("SD:");
    QTest::newRow("inserting the line") << QStringLiteral("insertAtCaret") << QByteArray("SD:");
    QTest::newRow("inserting a note") << QStringLiteral("insertAtCaret") << QByteArray();
}

void TestMonitor::recovery()
{
    QFETCH(QString, failingMember);
    QFETCH(QByteArray, mode);

    RecordingReporter reporter;
    MemoryPane pane;
    pane.content = startText + "\r\nSD:05\r\nRD:06";
    pane.failing.insert(failingMember, 1);
    MonitorLog log(pane);

    log.ShowMonitor("AB", mode);

    // Emptied once, and the line then written alone.
    QCOMPARE(pane.replaceAllCalls, 1);
    QCOMPARE(pane.content, mode.isEmpty() ? QByteArray("\r\nAB") : QByteArray("\r\nSD:41 42"));
    QCOMPARE(pane.caret, pane.content.size());
    QVERIFY(reporter.boxes.isEmpty());
}

void TestMonitor::lineThatNeverFitsEndsAfterOneRetry_data()
{
    QTest::addColumn<QString>("failingMember");
    QTest::addColumn<qsizetype>("capacity");

    QTest::newRow("line longer than the pane") << QString() << qsizetype(8);
    QTest::newRow("insert always fails") << QStringLiteral("insertAtCaret") << qsizetype(-1);
    QTest::newRow("caret always fails") << QStringLiteral("setCaretPosition") << qsizetype(-1);
}

void TestMonitor::lineThatNeverFitsEndsAfterOneRetry()
{
    QFETCH(QString, failingMember);
    QFETCH(qsizetype, capacity);

    RecordingReporter reporter;
    MemoryPane pane;
    pane.content = "\r\nRD:06";
    pane.capacity = capacity;
    if (!failingMember.isEmpty())
        pane.failing.insert(failingMember, -1);
    MonitorLog log(pane);

    log.ShowMonitor("a line too long for the pane", "SD:");

    QCOMPARE(pane.replaceAllCalls, 1);
    QCOMPARE(pane.content, QByteArray());
    QVERIFY(reporter.boxes.isEmpty());

    // The next line that fits is written as usual.
    pane.failing.clear();
    log.ShowMonitor(hex("06"), "RD:");
    QCOMPARE(pane.content, QByteArray("\r\nRD:06"));
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
