// The monitor's text box: an exact 8-bit copy of its content, shown through
// Latin-1, line breaks, its capacity, scrolling and the operator's typing.

#include "ui/monitorbox.h"
#include "monitor/monitorlog.h"
#include "monitor/monitorpane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray allCodes(int from, int to)
{
    QByteArray out;
    for (int code = from; code <= to; ++code)
        out.append(char(code));
    return out;
}

// What the screen shows, line breaks as "\n". (toPlainText would also turn
// the no-break space 0xA0 into a blank.)
QString shown(const MonitorBox &box)
{
    QString raw = box.document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

// Whether the caret at the end of the text lies inside the visible part.
bool endIsVisible(const MonitorBox &box)
{
    return box.textCursor().atEnd() && box.viewport()->rect().contains(box.cursorRect());
}

} // namespace

class TestMonitorBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsEveryCodeExactly_data();
    void keepsEveryCodeExactly();
    void lineBreaks_data();
    void lineBreaks();
    void insertInTheMiddle();
    void replaceAll();
    void capacity();
    void replaceFront();
    void logRecoversWhenFull();
    void newLinesScrollIntoView();
    void longHexLine();
    void operatorTyping();

private:
    std::unique_ptr<MonitorBox> box;
};

void TestMonitorBox::init()
{
    box = std::make_unique<MonitorBox>();
    box->resize(289, 297);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
}

void TestMonitorBox::cleanup()
{
    box.reset();
}

void TestMonitorBox::keepsEveryCodeExactly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("high half") << allCodes(128, 255);
    QTest::newRow("controls without breaks") << QByteArray("\x00\x01\x02\x03\x04\x05\x06\x15\x1F\x7F", 10);
    QTest::newRow("printable") << allCodes(32, 126);
}

void TestMonitorBox::keepsEveryCodeExactly()
{
    QFETCH(QByteArray, bytes);
    box->insertAtCaret(bytes);
    QCOMPARE(box->text(), bytes);
    QCOMPARE(box->textLength(), bytes.size());
    // On the screen: each code as its Latin-1 character, never a replacement mark.
    QCOMPARE(shown(*box), QString::fromLatin1(bytes));
    QVERIFY(!shown(*box).contains(QChar::ReplacementCharacter));
}

void TestMonitorBox::lineBreaks_data()
{
    QTest::addColumn<QList<QByteArray>>("inserts");
    QTest::addColumn<QStringList>("shownLines");
    QTest::newRow("CR LF") << QList<QByteArray>{"\r\nSD:05", "\r\nRD:06"} << QStringList{u""_s, u"SD:05"_s, u"RD:06"_s};
    QTest::newRow("lone LF") << QList<QByteArray>{"RD:AB\x01\nCD"} << QStringList{u"RD:AB\x01"_s, u"CD"_s};
    QTest::newRow("lone CR") << QList<QByteArray>{"A\rB"} << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("CR LF split over two inserts")
        << QList<QByteArray>{"A\r", "\nB"} << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("CR then CR LF") << QList<QByteArray>{"A\r", "\r\nB"} << QStringList{u"A"_s, u""_s, u"B"_s};
    QTest::newRow("LF CR") << QList<QByteArray>{"A\n\rB"} << QStringList{u"A"_s, u""_s, u"B"_s};
    QTest::newRow("ends with a break") << QList<QByteArray>{"A\r\n"} << QStringList{u"A"_s, u""_s};
}

void TestMonitorBox::lineBreaks()
{
    QFETCH(QList<QByteArray>, inserts);
    QFETCH(QStringList, shownLines);
    QByteArray all;
    for (const QByteArray &insert : inserts) {
        box->setCaretPosition(box->textLength());
        box->insertAtCaret(insert);
        all += insert;
    }
    QCOMPARE(box->text(), all);
    QCOMPARE(box->caretPosition(), all.size());
    QCOMPARE(shown(*box).split(QLatin1Char('\n')), shownLines);
    // Shown afresh, the same text gives the same lines.
    QCOMPARE(MonitorBox::displayText(all).split(QLatin1Char('\n')), shownLines);
}

void TestMonitorBox::insertInTheMiddle()
{
    box->insertAtCaret("first\r\nthird");
    box->setCaretPosition(7);
    box->insertAtCaret("second\r\n");
    QCOMPARE(box->text(), QByteArray("first\r\nsecond\r\nthird"));
    QCOMPARE(box->caretPosition(), 15);
    QCOMPARE(shown(*box), QStringLiteral("first\nsecond\nthird"));

    box->setCaretPosition(-5);
    QCOMPARE(box->caretPosition(), 0);
    box->setCaretPosition(1000);
    QCOMPARE(box->caretPosition(), box->textLength());
}

void TestMonitorBox::replaceAll()
{
    box->insertAtCaret("old text");
    box->replaceAll("new\r\ntext\xE9");
    QCOMPARE(box->text(), QByteArray("new\r\ntext\xE9"));
    QCOMPARE(shown(*box), QStringLiteral("new\ntext\u00E9"));
    box->replaceAll(QByteArray());
    QCOMPARE(box->text(), QByteArray());
    QCOMPARE(shown(*box), QString());
}

void TestMonitorBox::capacity()
{
    QCOMPARE(box->capacity(), MonitorBox::DefaultCapacity);
    box->setCapacity(10);
    box->insertAtCaret("12345678");
    QVERIFY_THROWS_EXCEPTION(MonitorPaneFull, box->insertAtCaret("abc"));
    QCOMPARE(box->text(), QByteArray("12345678")); // unchanged
    box->insertAtCaret("90");
    QCOMPARE(box->textLength(), 10);
    QVERIFY_THROWS_EXCEPTION(MonitorPaneFull, box->replaceAll("12345678901"));
    QCOMPARE(box->text(), QByteArray("1234567890"));
}

void TestMonitorBox::replaceFront()
{
    // The oldest lines replaced by a note; the rest stays, on screen too.
    box->insertAtCaret("\r\nRD:01\r\nRD:02\r\nRD:03\xE9\r\nRD:04");
    box->replaceFront(QByteArray("\r\nRD:01\r\nRD:02").size(), "   <2 older lines dropped>");
    QCOMPARE(box->text(), QByteArray("   <2 older lines dropped>\r\nRD:03\xE9\r\nRD:04"));
    QCOMPARE(shown(*box), QStringLiteral("   <2 older lines dropped>\nRD:03\u00E9\nRD:04"));
    QCOMPARE(box->caretPosition(), box->textLength());
    box->insertAtCaret("\r\nSD:05");
    QCOMPARE(shown(*box), QStringLiteral("   <2 older lines dropped>\nRD:03\u00E9\nRD:04\nSD:05"));

    // Not beyond the capacity: nothing changes.
    box->setCapacity(box->textLength() + 5);
    QVERIFY_THROWS_EXCEPTION(MonitorPaneFull, box->replaceFront(3, QByteArray(9, 'x')));
    QCOMPARE(box->text(), QByteArray("   <2 older lines dropped>\r\nRD:03\xE9\r\nRD:04\r\nSD:05"));
}

void TestMonitorBox::logRecoversWhenFull()
{
    // A full monitor is never emptied: its oldest lines make room, and a
    // note at the top says how many went.
    MonitorLog log(*box);
    box->setCapacity(40);
    box->replaceAll("0123456789012345678901234567890123456789");
    log.ShowMonitor("\x06", "RD:");
    QCOMPARE(box->text(), QByteArray("   <1 older line dropped>\r\nRD:06"));
    QCOMPARE(shown(*box), QStringLiteral("   <1 older line dropped>\nRD:06"));

    // A line that can never fit ends the write instead of looping.
    log.ShowMonitor(QByteArray(100, 'x'), QByteArray());
    QVERIFY(box->textLength() <= 40);
}

void TestMonitorBox::newLinesScrollIntoView()
{
    MonitorLog log(*box);
    for (int i = 0; i < 200; ++i)
        log.ShowMonitor(QByteArray::number(i), "RD:");
    QScrollBar *bar = box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(box->textCursor().position(), box->document()->characterCount() - 1);
    QVERIFY(endIsVisible(*box));

    // After the operator scrolls up, the next line brings the end back.
    bar->setValue(0);
    QVERIFY(!endIsVisible(*box));
    log.ShowMonitor("\x06", "RD:");
    QVERIFY(endIsVisible(*box));
}

void TestMonitorBox::longHexLine()
{
    // A line of 300,000 characters, a 100,000-byte block in HEX (the
    // monitor log shows only the first 64 KiB of a block; the box takes any).
    MonitorLog log(*box);
    const QByteArray block(100000, '\x41');
    box->insertAtCaret("\r\nRD:" + block.toHex(' ').toUpper());
    QCOMPARE(box->textLength(), 2 + 3 + 100000 * 3 - 1);
    QVERIFY(box->text().endsWith("41 41\x20" "41"));
    QCOMPARE(box->document()->blockCount(), 2);
    QVERIFY(endIsVisible(*box));
    log.ShowMonitor("\x06", "SD:");
    QVERIFY(endIsVisible(*box));
    QCOMPARE(box->document()->lastBlock().text(), QStringLiteral("SD:06"));
}

void TestMonitorBox::operatorTyping()
{
    box->insertAtCaret("RD:06\nRD:\xE9");
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box.get(), QStringLiteral("note"));
    QTest::keyClick(box.get(), Qt::Key_Return);
    QTest::sendKeyEvent(QTest::Click, box.get(), Qt::Key_unknown, QStringLiteral("\u00FC"), Qt::NoModifier);
    // The copy follows the box; a line break typed or shown becomes CR LF.
    QCOMPARE(box->text(), QByteArray("RD:06\r\nRD:\xE9note\r\n\xFC"));
    QCOMPARE(box->caretPosition(), box->textLength());

    // Writing goes on at the end.
    box->setCaretPosition(box->textLength());
    box->insertAtCaret("\r\nSD:04");
    QCOMPARE(box->text(), QByteArray("RD:06\r\nRD:\xE9note\r\n\xFC\r\nSD:04"));
    QCOMPARE(shown(*box), QStringLiteral("RD:06\nRD:\u00E9note\n\u00FC\nSD:04"));
}

QTEST_MAIN(TestMonitorBox)
#include "tst_monitorbox.moc"
