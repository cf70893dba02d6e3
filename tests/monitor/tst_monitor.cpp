// The monitor log: lines in HEX and ASCII, notes, banners, Clear Monitor; the
// line events with the view options off (as ShowMonitor), with timestamps and
// with explaining notes; and its bounds: a block too long for the monitor
// shows its start, a full pane or the line bound drops the oldest lines with
// a note, and nothing ever empties the monitor but Clear Monitor.

#include "monitor/convertcode.h"
#include "tests/support/memorypane.h"
#include "monitor/eventrecord.h"
#include "monitor/monitorlog.h"
#include "tests/support/recordingboxes.h"

#include <QtTest>

#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the blanks between pairs only
// help the reader. Zero bytes have to be written as digits: "00 ff 80" gives three bytes, while a
// raw NUL in the literal would end the text there.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

// Holds no line break, so it counts as one line wherever dropped lines are added up; it is the 1
// in sums such as 1 + written.
const QByteArray startText("Start-up text");

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data has filled a table. The tests build their own pane and log, so no text, option or dropped
// count passes from one test or row to the next.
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
    void fullPaneDropsOldestLinesInsteadOfEmptying_data();
    void fullPaneDropsOldestLinesInsteadOfEmptying();
    void lineBoundDropsOldestLines();
    void clearStartsTheDroppedCountAnew();
    void longBlockShowsItsStart_data();
    void longBlockShowsItsStart();
    void lineEventsWithOptionsOffAreShowMonitor_data();
    void lineEventsWithOptionsOffAreShowMonitor();
    void timestampText_data();
    void timestampText();
    void timestampsAndNotes();
    void traceRecordsShowAsTheirEvents();
    void filterLeavesBlocksOut_data();
    void filterLeavesBlocksOut();
    void traceRecordsWithTimesAtTheEnds();
};

void TestMonitor::showMonitor_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("added");

    // The last byte is the XOR of the bytes after 02, up to and including 03: 43^52=11, 11^43=52,
    // 52^03=51. The notes further down call this same frame "BCC 51 good", so a changed data byte
    // needs a new last byte.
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
    // The length 7 is given because the literal holds a NUL, at which a plain C string would end.
    // The expected text is split after \x01 because B and D are hex digits and would otherwise be
    // read as part of the escape.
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

    RecordingBoxes reporter;
    MemoryPane pane;
    pane.content = startText;
    pane.ascii = ascii;
    MonitorLog log(pane);
    // A separate value to compare with afterwards: QByteArray shares its data but copies it on the
    // first write, so a conversion done in place on source would not reach this one.
    const QByteArray sourceBefore = source;

    log.ShowMonitor(source, mode);

    // The line break goes in front of a line, not after it, so the text ends with the line's last
    // character and the caret stands right behind that.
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

    // The leading empty entry comes from the break in front of the first line: in a pane that
    // starts empty, nothing stands before it.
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
    // The banner is one text with CR LF between its lines. It must not end in a break, as the log
    // puts one in front of whatever follows; a trailing one would leave a blank line.
    const QByteArray banner = MonitorLog::aboutBanner();
    QVERIFY(!banner.endsWith("\r\n"));
    // Splitting at LF leaves the CR on the end of nine lines and none on the tenth, which is how a
    // bare LF inside the banner would be caught.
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
    // The two conditions together ask for exactly eight leading blanks: startsWith alone would
    // accept nine. The next check does the same for the three at the end.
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

// A repeated banner is not recognised as a repeat: each call appends the whole text with its own
// break in front, behind whatever the pane already holds.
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
    MemoryPane pane;
    pane.content = startText;
    MonitorLog log(pane);

    QString error;
    QVERIFY(log.clear(&error));
    QCOMPARE(pane.content, QByteArray());
    // Clearing a pane that is already empty counts as success too, and leaves the error text
    // alone; that is checked after the next write.
    QVERIFY(log.clear(&error));
    QCOMPARE(pane.content, QByteArray());

    // The first line after Clear leaves an empty first line.
    log.ShowMonitor(hex("06"), "RD:");
    QCOMPARE(pane.content, QByteArray("\r\nRD:06"));
    QVERIFY(error.isEmpty());

    // A pane that refuses to be emptied: its failure for the box, nothing else.
    pane.failing.insert(QStringLiteral("replaceAll"), 1);
    // One failure is enough here: clear reports it through its result and the error text and keeps
    // the old content, whereas ShowMonitor repeats an action that failed once.
    QVERIFY(!log.clear(&error));
    QCOMPARE(pane.content, QByteArray("\r\nRD:06"));
    QVERIFY(!error.isEmpty());
}

// Each row lets one pane action fail a single time while "AB" is written, and gives the whole text
// expected afterwards. Only a refused insert costs old lines; a failure in reading or in placing
// the caret is answered by trying again.
void TestMonitor::recovery_data()
{
    QTest::addColumn<QString>("failingMember");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray before = startText + "\r\nSD:05\r\nRD:06";
    // An action that fails once is repeated; nothing is emptied.
    QTest::newRow("reading the option") << QStringLiteral("isAsciiSelected") << QByteArray("SD:")
                                        << before + "\r\nSD:41 42";
    QTest::newRow("reading the length") << QStringLiteral("textLength") << QByteArray("SD:") << before + "\r\nSD:41 42";
    QTest::newRow("placing the caret") << QStringLiteral("setCaretPosition") << QByteArray("SD:")
                                       << before + "\r\nSD:41 42";
    // A pane that refuses a line is full: the oldest line makes room (at
    // least the line's size, or a quarter of the pane), with a note.
    QTest::newRow("inserting the line") << QStringLiteral("insertAtCaret") << QByteArray("SD:")
                                        << QByteArray("   <1 older line dropped>\r\nSD:05\r\nRD:06\r\nSD:41 42");
    // An empty mode marks a note, so AB is not turned into 41 42. With its break it needs 4
    // characters, and the line above it 10; the start text with its break frees 15, so one line is
    // enough in both rows.
    QTest::newRow("inserting a note") << QStringLiteral("insertAtCaret") << QByteArray()
                                      << QByteArray("   <1 older line dropped>\r\nSD:05\r\nRD:06\r\nAB");
}

void TestMonitor::recovery()
{
    QFETCH(QString, failingMember);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, expected);

    RecordingBoxes reporter;
    MemoryPane pane;
    // Three lines to start with, so a row can tell dropping the oldest line from losing the whole
    // text.
    pane.content = startText + "\r\nSD:05\r\nRD:06";
    pane.failing.insert(failingMember, 1);
    MonitorLog log(pane);

    log.ShowMonitor("AB", mode);

    QCOMPARE(pane.replaceAllCalls, 0);
    QCOMPARE(pane.content, expected);
    QCOMPARE(pane.caret, pane.content.size());
    QVERIFY(reporter.boxes.isEmpty());
}

void TestMonitor::lineThatNeverFitsEndsAfterOneRetry_data()
{
    QTest::addColumn<QString>("failingMember");
    // A row works either through a small capacity or through a failing action. With -1 the pane
    // has no size limit, and only the named action stands in the way.
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<QByteArray>("afterLongLine");
    // With 8 characters of room, the next line takes 7 with its break. The 7 already there must
    // go, and the note about two dropped lines, 26 characters, cannot fit beside it, so the new
    // line stands alone.
    QTest::addColumn<QByteArray>("afterNextLine");

    // Too long for the pane even when empty: left out, the pane untouched.
    // The next line needs all the room, too little for the note as well.
    QTest::newRow("line longer than the pane") << QString() << qsizetype(8) << QByteArray("\r\nRD:06")
                                               << QByteArray("\r\nRD:06");
    // A pane that takes nothing: the oldest lines go once, the write ends.
    QTest::newRow("insert always fails") << QStringLiteral("insertAtCaret") << qsizetype(-1)
                                         << QByteArray("   <2 older lines dropped>")
                                         << QByteArray("   <2 older lines dropped>\r\nRD:06");
    // A caret that cannot be placed says nothing about room, so no old lines are dropped for it:
    // the long line is left out and the earlier text stays whole, without a note.
    QTest::newRow("caret always fails") << QStringLiteral("setCaretPosition") << qsizetype(-1)
                                        << QByteArray("\r\nRD:06") << QByteArray("\r\nRD:06\r\nRD:06");
}

void TestMonitor::lineThatNeverFitsEndsAfterOneRetry()
{
    QFETCH(QString, failingMember);
    QFETCH(qsizetype, capacity);
    QFETCH(QByteArray, afterLongLine);
    QFETCH(QByteArray, afterNextLine);

    RecordingBoxes reporter;
    MemoryPane pane;
    // Counts as two lines, the empty one before the break and RD:06, hence the "2 older lines" in
    // the row where inserting fails.
    pane.content = "\r\nRD:06";
    pane.capacityLimit = capacity;
    // A count of -1 makes the action fail on every call until the table is cleared below, where 1
    // would let the retry succeed. The write has to give up by itself, or this test would not end.
    if (!failingMember.isEmpty())
        pane.failing.insert(failingMember, -1);
    MonitorLog log(pane);

    log.ShowMonitor("a line too long for the pane", "SD:");

    QCOMPARE(pane.replaceAllCalls, 0);
    QCOMPARE(pane.content, afterLongLine);
    QVERIFY(reporter.boxes.isEmpty());

    // The next line that fits is written as usual.
    pane.failing.clear();
    log.ShowMonitor(hex("06"), "RD:");
    // Where lines were dropped, their note stays at the top with its count of 2: this write drops
    // nothing more, so the count does not move.
    QCOMPARE(pane.content, afterNextLine);
}

void TestMonitor::fullPaneDropsOldestLinesInsteadOfEmptying_data()
{
    QTest::addColumn<bool>("paneTellsCapacity");
    QTest::newRow("the pane tells its capacity") << true;
    QTest::newRow("the pane only refuses") << false;
}

// Writes far more than the pane holds, in two ways: the pane either has a limit of its own, or
// just refuses an insert at the moment it would pass 400. In both the newest line must get in at
// the cost of the oldest, and the numbers in the blocks show afterwards which lines survived.
void TestMonitor::fullPaneDropsOldestLinesInsteadOfEmptying()
{
    QFETCH(bool, paneTellsCapacity);

    RecordingBoxes reporter;
    MemoryPane pane;
    pane.content = startText;
    constexpr qsizetype capacity = 400;
    if (paneTellsCapacity)
        pane.capacityLimit = capacity;
    MonitorLog log(pane);

    constexpr int written = 200;
    for (int i = 1; i <= written; ++i) {
        const QByteArray block = QByteArray::number(i);
        if (!paneTellsCapacity) {
            // Refuses the insert that would pass the capacity, as MonitorBox does.
            pane.failing.insert(QStringLiteral("insertAtCaret"),
                                pane.content.size() + 2 + 3 + block.size() * 3 - 1 > capacity ? 1 : 0);
        }
        log.ShowMonitor(block, "RD:");
        // In the second case the pane refuses once and then takes the retry whatever its size, so
        // the text may end slightly above 400; the 40 leaves room for the note about the dropped
        // lines.
        QVERIFY(pane.content.size() <= capacity + (paneTellsCapacity ? 0 : 40));
        // Checked after each write, so a line that was left out shows up at its own number and not
        // just as a wrong total at the end.
        QVERIFY2(pane.content.endsWith("\r\nRD:" + block.toHex(' ').toUpper()), qPrintable(QString::number(i)));
    }
    QCOMPARE(pane.replaceAllCalls, 0);
    QVERIFY(reporter.boxes.isEmpty());

    // The note at the top counts every line that went; the rest are the
    // newest lines in order.
    const QList<QByteArray> lines = pane.lines();
    bool counted = false;
    // The note reads "   <N older lines dropped>", so the number starts at index 4 and runs to the
    // next blank. For "   <12 older" that blank is at 6, and mid(4, 2) gives 12. counted stays
    // false if the first line is not such a note.
    const qsizetype dropped = lines.first().mid(4, lines.first().indexOf(' ', 4) - 4).toLongLong(&counted);
    QVERIFY2(counted, lines.first().constData());
    QCOMPARE(lines.first(), MonitorLog::droppedLinesNote(dropped));
    // Nothing may vanish uncounted: dropped lines plus kept ones make the start text and the 200
    // blocks. With 25 lines in the pane, one of them the note, 24 are kept and the note must say
    // 177.
    QCOMPARE(dropped + lines.size() - 1, 1 + written);
    for (qsizetype k = 1; k < lines.size(); ++k) {
        // The kept lines are the last ones written, without a gap. With 24 kept, k = 1 is block
        // 177 and k = 24 is block 200.
        const int number = int(written - (lines.size() - 1) + k);
        QCOMPARE(lines.at(k), "RD:" + QByteArray::number(number).toHex(' ').toUpper());
    }
}

void TestMonitor::lineBoundDropsOldestLines()
{
    MemoryPane pane;
    pane.content = startText;
    MonitorLog log(pane);
    QCOMPARE(log.maximumLines(), qsizetype(100000));
    // A small bound makes the drop happen many times within 100 writes; the default checked above
    // would not be reached.
    log.setMaximumLines(16);

    constexpr int written = 100;
    for (int i = 1; i <= written; ++i) {
        log.ShowMonitor(QByteArray::number(i), "RD:");
        // The note at the top is a line of the pane as well, so it has to fit within the 16
        // together with the lines kept.
        QVERIFY(pane.lines().size() <= 16);
    }
    // Some lines go at a time, not one for each line written.
    QVERIFY(pane.replaceFrontCalls > 0 && pane.replaceFrontCalls <= written / 2);
    QCOMPARE(pane.replaceAllCalls, 0);

    const QList<QByteArray> lines = pane.lines();
    // Leaves out the note in the first line. How many lines go at a time is left open, so the
    // expected count is worked out from what remains: 12 kept would mean 1 + 100 - 12 = 89
    // dropped.
    const qsizetype kept = lines.size() - 1;
    QCOMPARE(lines.first(), MonitorLog::droppedLinesNote(1 + written - kept));
    for (qsizetype k = 1; k <= kept; ++k)
        QCOMPARE(lines.at(k), "RD:" + QByteArray::number(int(written - kept + k)).toHex(' ').toUpper());

    // A note of many lines counts each of its lines.
    log.ShowMonitor(QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf"), QByteArray());
    // The text brings five breaks of its own and gets one in front, so six lines arrive in one
    // write. Counted as a single line, it could carry the pane past the bound.
    QVERIFY(pane.lines().size() <= 16);
    QVERIFY(pane.content.endsWith("\r\na\r\nb\r\nc\r\nd\r\ne\r\nf"));
}

void TestMonitor::clearStartsTheDroppedCountAnew()
{
    MemoryPane pane;
    MonitorLog log(pane);
    log.setMaximumLines(8);
    for (int i = 0; i < 20; ++i)
        log.ShowMonitor(hex("06"), "RD:");
    // Makes sure lines were dropped before the clear; without a count to forget, the rest of the
    // test would prove nothing.
    QVERIFY(pane.content.startsWith("   <"));
    log.clear();
    QCOMPARE(pane.content, QByteArray());
    // Eight lines are just enough: with the empty first line they make nine, one over the bound,
    // so a new note must appear.
    for (int i = 0; i < 8; ++i)
        log.ShowMonitor(hex("06"), "RD:");
    // The cleared lines are not counted: eight written, one empty line first.
    const QList<QByteArray> lines = pane.lines();
    const qsizetype kept = lines.size() - 1;
    // Counts from the clear on. If 5 lines are kept, the note must say 4; a count carried over
    // from the first twenty writes would be larger.
    QCOMPARE(lines.first(), MonitorLog::droppedLinesNote(1 + 8 - kept));
}

void TestMonitor::longBlockShowsItsStart_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<qsizetype>("blockBytes");
    QTest::addColumn<qsizetype>("shownBytes");

    // 64 KiB of text: 21,845 HEX pairs with their blanks, 65,536 ASCII characters.
    QTest::newRow("HEX, just fits") << false << qsizetype(21845) << qsizetype(21845);
    // HEX text takes three characters a byte less the last blank: 21,845 bytes make 65,534
    // characters, and one more byte would make 65,537, over the 65,536 allowed. The cut falls
    // between pairs, so no half pair is shown.
    QTest::newRow("HEX, one byte more") << false << qsizetype(21846) << qsizetype(21845);
    QTest::newRow("HEX, 1 MiB") << false << qsizetype(1024 * 1024) << qsizetype(21845);
    QTest::newRow("ASCII, just fits") << true << qsizetype(65536) << qsizetype(65536);
    // ASCII takes one character a byte, so the limit in bytes equals the limit in characters and a
    // single byte is left out.
    QTest::newRow("ASCII, one byte more") << true << qsizetype(65537) << qsizetype(65536);
    QTest::newRow("ASCII, 1 MiB") << true << qsizetype(1024 * 1024) << qsizetype(65536);
}

void TestMonitor::longBlockShowsItsStart()
{
    QFETCH(bool, ascii);
    QFETCH(qsizetype, blockBytes);
    QFETCH(qsizetype, shownBytes);

    // The filling is overwritten with A to Z over and over, so a shown part that began a few bytes
    // late would not match. The letters have the same form in ASCII mode, free of replaced control
    // codes.
    QByteArray block(blockBytes, 'x');
    for (qsizetype i = 0; i < blockBytes; ++i)
        block[i] = char('A' + i % 26);
    MemoryPane pane;
    pane.ascii = ascii;
    MonitorLog log(pane);
    log.ShowMonitor(block, "RD:");

    const QByteArray start = block.left(shownBytes);
    QByteArray expected = "\r\nRD:" + (ascii ? start : start.toHex(' ').toUpper());
    // The note stands on a line of its own and appears only when something is missing. For 65,537
    // ASCII bytes it reads "   <65537 bytes: the first 65536 shown, 1 left out>".
    if (shownBytes < blockBytes) {
        expected += "\r\n   <" + QByteArray::number(blockBytes) + " bytes: the first " + QByteArray::number(shownBytes)
            + " shown, " + QByteArray::number(blockBytes - shownBytes) + " left out>";
    }
    QVERIFY(pane.content == expected); // QCOMPARE would print 64 KiB
    // The limit covers the block's text alone. The break, the RD: mark and the note come on top,
    // and 100 characters are ample for them even with the seven digits of 1 MiB.
    QVERIFY(pane.content.size() <= MonitorLog::MaxBlockTextLength + 100);
}

namespace {

// Builds an event with the fields these tests share. Attempt 1 of 3 is what the note for a sent 05
// prints; outcome and waitedMs keep their defaults, so a verdict needs them set as noAnswer does.
LineEvent lineEvent(LineEvent::Kind kind, const QByteArray &bytes, qint64 timeMs = 0)
{
    LineEvent event;
    event.kind = kind;
    event.phase = LineEvent::Phase::Command;
    event.bytes = bytes;
    event.timeMs = timeMs;
    event.attempt = 1;
    event.retryMax = 3;
    return event;
}

// A verdict carries no bytes: all it can show is its note, here "no answer in 1000 ms", made from
// waitedMs and not from the event's time.
LineEvent noAnswer(qint64 timeMs)
{
    LineEvent event = lineEvent(LineEvent::Kind::Verdict, QByteArray(), timeMs);
    event.outcome = LineEvent::Outcome::NoAnswer;
    event.waitedMs = 1000;
    return event;
}

} // namespace

void TestMonitor::lineEventsWithOptionsOffAreShowMonitor_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<LineEvent>("event");
    QTest::addColumn<QByteArray>("added");

    using K = LineEvent::Kind;
    // Holds a CR and a NUL between its letters, so the two modes give clearly different text. Its
    // last byte is again the XOR from 44 up to 03, which is 58.
    const QByteArray frame = hex("02 44 52 41 0d 42 00 43 03 58");
    for (const bool ascii : {false, true}) {
        const char *mode = ascii ? "ASCII" : "HEX";
        // The expected text comes from ConvertCode itself, so these rows check that the event
        // takes the same conversion and mark, not the conversion as such; showMonitor has that
        // written out.
        QTest::addRow("%s: ENQ sent", mode) << ascii << lineEvent(K::Sent, hex("05")) << "\r\nSD:" + ConvertCode(hex("05"), mode);
        QTest::addRow("%s: frame received", mode) << ascii << lineEvent(K::Received, frame)
                                                  << "\r\nRD:" + ConvertCode(frame, mode);
        QTest::addRow("%s: empty block", mode) << ascii << lineEvent(K::Received, QByteArray()) << QByteArray("\r\nRD:");
        // Without notes a verdict has nothing to show and must add no line at all, not even an
        // empty one. An empty received block, by contrast, still gets its RD: mark.
        QTest::addRow("%s: verdict writes nothing", mode) << ascii << noAnswer(0) << QByteArray();
    }
}

// With both options off, a line event writes exactly what ShowMonitor writes.
void TestMonitor::lineEventsWithOptionsOffAreShowMonitor()
{
    QFETCH(bool, ascii);
    QFETCH(LineEvent, event);
    QFETCH(QByteArray, added);

    MemoryPane byEvent;
    byEvent.content = startText;
    byEvent.ascii = ascii;
    MonitorLog log(byEvent);
    log.blockClock().setOrigin(0, 50587250);
    // An event reaches the pane in two steps: RecordOfEvent makes a trace record of it with the
    // help of the log's block clock, and showTraceRecord writes that by the view options. The
    // clock is set here although no time may show.
    log.showTraceRecord(RecordOfEvent(event, FramingSettings(), log.blockClock()));
    QCOMPARE(byEvent.content, startText + added);

    // A verdict has no bytes and no direction mark, so there is no ShowMonitor call to compare it
    // with.
    if (event.kind != LineEvent::Kind::Verdict) {
        MemoryPane byShowMonitor;
        byShowMonitor.content = startText;
        byShowMonitor.ascii = ascii;
        MonitorLog plain(byShowMonitor);
        plain.ShowMonitor(event.bytes, event.kind == LineEvent::Kind::Sent ? "SD:" : "RD:");
        QCOMPARE(byEvent.content, byShowMonitor.content);
    }
}

void TestMonitor::timestampText_data()
{
    QTest::addColumn<int>("clockMs");
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<QByteArray>("text");

    // A gap of -1 means there is no block before; blanks fill the column so the line keeps its
    // width. The clock counts milliseconds from midnight: 50587250 is 14 h (50400000), 3 min
    // (180000) and 7250 ms.
    QTest::newRow("first block") << 50587250 << qint64(-1) << QByteArray("14:03:07.250         ");
    QTest::newRow("12 ms later") << 50587262 << qint64(12) << QByteArray("14:03:07.262  +0.012 ");
    QTest::newRow("widest gap in ms") << 0 << qint64(99999) << QByteArray("00:00:00.000 +99.999 ");
    // Each form up to its bound, and the next one from there on: the column stays 7 wide.
    QTest::newRow("first gap in seconds") << 0 << qint64(100000) << QByteArray("00:00:00.000   +100s ");
    QTest::newRow("gap in seconds") << 86399999 << qint64(250000) << QByteArray("23:59:59.999   +250s ");
    // Larger units are cut, not rounded: 9999.999 s shows as 9999s. Rounded up it would need five
    // digits and break the width of 7.
    QTest::newRow("widest gap in seconds") << 0 << qint64(9999999) << QByteArray("00:00:00.000  +9999s ");
    QTest::newRow("first gap in hours") << 0 << qint64(10000000) << QByteArray("00:00:00.000     +2h ");
    QTest::newRow("gap in hours") << 3600000 << qint64(36000000) << QByteArray("01:00:00.000    +10h ");
    // A negative clock means the time of day is not known. Dashes of the same width take its
    // place, and the gap, which does not depend on it, is still shown.
    QTest::newRow("no time of day") << -1 << qint64(5) << QByteArray("--:--:--.---  +0.005 ");
}

void TestMonitor::timestampText()
{
    QFETCH(int, clockMs);
    QFETCH(qint64, gapMs);
    QFETCH(QByteArray, text);
    QCOMPARE(TimestampText(clockMs, gapMs), text);
    // A multiple of three wide: HEX pairs keep their columns on wrapped lines.
    QCOMPARE(text.size() % 3, 0);
}

void TestMonitor::timestampsAndNotes()
{
    using K = LineEvent::Kind;
    MemoryPane pane;
    MonitorLog log(pane);
    // At the engine's 1000 ms it was 14:03:07.250.
    log.blockClock().setOrigin(1000, 50587250);

    // Written with the options still off, so no time appears, yet the log must remember when this
    // block came: the next line's +0.012 is 1012 - 1000.
    log.showTraceRecord(RecordOfEvent(lineEvent(K::Sent, hex("05"), 1000), FramingSettings(), log.blockClock()));
    // The first value turns on timestamps, the second the explaining notes. A change affects the
    // lines that follow, not those already written.
    log.setViewOptions({true, false});
    log.showTraceRecord(RecordOfEvent(lineEvent(K::Received, hex("06"), 1012), FramingSettings(), log.blockClock()));
    log.setViewOptions({true, true});
    log.showTraceRecord(RecordOfEvent(lineEvent(K::Sent, hex("02 43 52 43 03 51"), 1013), FramingSettings(), log.blockClock()));
    // The verdict shows as its note alone, without a timestamp even though timestamps are on.
    log.showTraceRecord(RecordOfEvent(noAnswer(2013), FramingSettings(), log.blockClock()));
    log.setViewOptions({false, true});
    log.showTraceRecord(RecordOfEvent(lineEvent(K::Sent, hex("05"), 2014), FramingSettings(), log.blockClock()));
    // Past midnight the time of day starts again.
    log.setViewOptions({true, false});
    // The time is 35812755 ms after the origin; added to 50587250 that gives 86400005, which is 5
    // ms past midnight. The gap counts from the block at 2014: 35811741 ms is a little under 10
    // hours and is cut to +9h.
    log.showTraceRecord(RecordOfEvent(lineEvent(K::Sent, hex("04"), 1000 + 86400000 - 50587250 + 5), FramingSettings(), log.blockClock()));

    const QList<QByteArray> expected = {
        "",
        "SD:05",
        // The gap counts from the block before, shown with its time or not.
        "14:03:07.262  +0.012 RD:06",
        "14:03:07.263  +0.001 SD:02 43 52 43 03 51",
        "   <STX> \"CRC\" Read <ETX> BCC 51 good",
        "   no answer in 1000 ms",
        "SD:05",
        "   <ENQ> attempt 1 of 3",
        "00:00:00.005     +9h SD:04",
    };
    QCOMPARE(pane.lines(), expected);
}

void TestMonitor::traceRecordsShowAsTheirEvents()
{
    MemoryPane pane;
    MonitorLog log(pane);
    log.setViewOptions({true, true});
    // These records are filled by hand, without an event or a block clock. The gap comes from
    // timeMs (19 - 7 = 12) and the time of day from clockMs, so both have to be set.
    TraceRecord sent;
    sent.timeMs = 7;
    sent.clockMs = 50587250;
    sent.direction = TraceRecord::Direction::Sent;
    sent.bytes = hex("05");
    sent.note = "<ENQ> attempt 1 of 3";
    TraceRecord received = sent;
    received.timeMs = 19;
    received.clockMs = 50587262;
    received.direction = TraceRecord::Direction::Received;
    received.bytes = hex("15");
    // A bare LF in a note starts a new line in the pane, and each part gets its own indent of
    // three blanks.
    received.note = "first line\nsecond line";
    TraceRecord verdict;
    verdict.direction = TraceRecord::Direction::Verdict;
    verdict.note = "no answer in 1000 ms";

    for (const TraceRecord &record : {sent, received, verdict})
        log.showTraceRecord(record);
    const QList<QByteArray> expected = {
        "",
        "14:03:07.250         SD:05",
        "   <ENQ> attempt 1 of 3",
        "14:03:07.262  +0.012 RD:15",
        "   first line",
        "   second line",
        "   no answer in 1000 ms",
    };
    QCOMPARE(pane.lines(), expected);

    // Without the options: the lines alone, as the monitor showed them.
    MemoryPane plainPane;
    MonitorLog plain(plainPane);
    for (const TraceRecord &record : {sent, received, verdict})
        plain.showTraceRecord(record);
    // The notes are gone, and with them the verdict, which had nothing else to show. The
    // parentheses are needed because QCOMPARE is a macro and would take the commas inside the
    // braces as separators of its arguments.
    QCOMPARE(plainPane.lines(), (QList<QByteArray>{"", "SD:05", "RD:15"}));
}

void TestMonitor::filterLeavesBlocksOut_data()
{
    using D = MonitorFilter::Direction;
    QTest::addColumn<bool>("hideHandshake");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<QByteArray>>("lines");
    // What the six events give unfiltered, in the order they are sent. The other rows are this
    // list with whole blocks taken out, each together with its note, so a note is not left without
    // its block.
    const QList<QByteArray> all = {"", "SD:05", "   <ENQ> attempt 1 of 3", "RD:06", "   <ACK> accepted",
                                   "SD:02 43 52 43 03 51", "   <STX> \"CRC\" Read <ETX> BCC 51 good", "RD:15",
                                   "   <NAK> repeat 2 of 3", "RD:06 0D", "   <ACK> <CR> accepted",
                                   "   no answer in 1000 ms"};
    QTest::newRow("off: everything") << false << int(D::Both) << all;
    // Hidden are 05, 06 and also 06 followed by 0D; the 15 stays visible along with the frame and
    // the verdict.
    QTest::newRow("handshake hidden: frames, NAK, verdicts")
        << true << int(D::Both)
        << QList<QByteArray>{"", "SD:02 43 52 43 03 51", "   <STX> \"CRC\" Read <ETX> BCC 51 good", "RD:15",
                             "   <NAK> repeat 2 of 3", "   no answer in 1000 ms"};
    // A verdict was neither sent nor received, so no choice of direction removes it.
    QTest::newRow("sent only") << false << int(D::SentOnly)
                               << QList<QByteArray>{"", "SD:05", "   <ENQ> attempt 1 of 3", "SD:02 43 52 43 03 51",
                                                    "   <STX> \"CRC\" Read <ETX> BCC 51 good",
                                                    "   no answer in 1000 ms"};
    // Both conditions apply together: of the received blocks only the 15 remains, and the verdict
    // stays.
    QTest::newRow("received only, handshake hidden")
        << true << int(D::ReceivedOnly)
        << QList<QByteArray>{"", "RD:15", "   <NAK> repeat 2 of 3", "   no answer in 1000 ms"};
}

void TestMonitor::filterLeavesBlocksOut()
{
    using K = LineEvent::Kind;
    QFETCH(bool, hideHandshake);
    QFETCH(int, direction);
    QFETCH(QList<QByteArray>, lines);
    MemoryPane pane;
    MonitorLog log(pane);
    log.setViewOptions({false, true});
    MonitorFilter filter;
    filter.hideHandshake = hideHandshake;
    filter.direction = MonitorFilter::Direction(direction);
    log.setFilter(filter);
    LineEvent enq = lineEvent(K::Sent, hex("05"));
    enq.phase = LineEvent::Phase::Command;
    enq.attempt = 1;
    enq.retryMax = 3;
    LineEvent ack = lineEvent(K::Received, hex("06"));
    ack.phase = LineEvent::Phase::Command;
    LineEvent nak = lineEvent(K::Received, hex("15"));
    nak.phase = LineEvent::Phase::Command;
    // The note names the attempt that comes next: a 15 in answer to attempt 1 reads "repeat 2 of
    // 3".
    nak.attempt = 1;
    nak.retryMax = 3;
    for (const LineEvent &event : {enq, ack, lineEvent(K::Sent, hex("02 43 52 43 03 51")), nak,
                                   lineEvent(K::Received, hex("06 0D")), noAnswer(0)})
        log.showTraceRecord(RecordOfEvent(event, FramingSettings(), log.blockClock()));
    // The text begins with the break of the first block shown, so the first entry is empty in each
    // row, whichever blocks were left out before it.
    QList<QByteArray> shown = pane.text().split('\n');
    for (QByteArray &line : shown)
        line.replace('\r', "");
    QCOMPARE(shown, lines);
}

void TestMonitor::traceRecordsWithTimesAtTheEnds()
{
    // Records from elsewhere (a viewer of any trace): times that go back or
    // sit at the ends of 64 bits show no gap and never overflow one.
    MemoryPane pane;
    MonitorLog log(pane);
    log.setViewOptions({true, false});
    TraceRecord record;
    record.direction = TraceRecord::Direction::Received;
    record.bytes = hex("06");
    // In turn: the first block has none before it; the smallest value goes back; from there to the
    // largest the difference does not fit 64 bits; 5 goes back again. These four show no gap. The
    // last, from 5 to the largest value, does fit and comes to 2562047788015 hours, wider than the
    // column.
    for (const qint64 timeMs : {qint64(1), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                qint64(5), std::numeric_limits<qint64>::max()}) {
        record.timeMs = timeMs;
        log.showTraceRecord(record);
    }
    const QList<QByteArray> expected = {
        "",
        "--:--:--.---         RD:06",
        "--:--:--.---         RD:06",
        "--:--:--.---         RD:06",
        "--:--:--.---         RD:06",
        "--:--:--.--- +2562047788015h RD:06",
    };
    QCOMPARE(pane.lines(), expected);
}

// Runs on a QCoreApplication without a display, which is enough because the pane is held in
// memory. The .moc include after it is needed as the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
