// The monitor's text box: an exact 8-bit copy of its content, shown through
// Latin-1, line breaks, its capacity, scrolling and the operator's typing.

#include "ui/findbar.h"
#include "ui/monitorbox.h"
#include "ui/warningcolour.h"
#include "monitor/monitorlog.h"
#include "monitor/monitorpane.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QSignalSpy>
#include <QToolButton>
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

// Whether the end of the text lies inside the visible part.
bool endIsVisible(const MonitorBox &box)
{
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    return box.viewport()->rect().contains(box.cursorRect(end));
}

QToolButton *newLinesButton(const MonitorBox &box)
{
    return box.findChild<QToolButton *>(QStringLiteral("butNewLines"));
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
    void holdsStillWhileScrolledAway();
    void selectionStaysAsLinesCome();
    void endStaysInViewOnResize();
    void longHexLine();
    void floodReachesTheScreenInBatches_data();
    void floodReachesTheScreenInBatches();
    void aFullBatchIsShownAtOnce();
    void controlCharactersDrawnAsShaped();
    void quietLinesShowAtOnce();
    void findSeesTheWaitingLines();
    void selectAllTakesTheWaitingLines();
    void frontDropsWhileTextWaits_data();
    void frontDropsWhileTextWaits();
    void operatorCannotType_data();
    void operatorCannotType();
    void readSelectCopyAndScrollByKeyboard();
    void wrappedLinesContinueIndented_data();
    void wrappedLinesContinueIndented();
    void find_data();
    void find();
    void findBarAsTheOperatorUsesIt();
    void coloursFromThePalette_data();
    void coloursFromThePalette();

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
    QVERIFY(endIsVisible(*box));
    QVERIFY(box->isFollowing());
    QVERIFY(!newLinesButton(*box)->isVisible());
}

void TestMonitorBox::holdsStillWhileScrolledAway()
{
    MonitorLog log(*box);
    for (int i = 0; i < 200; ++i)
        log.ShowMonitor(QByteArray::number(i), "RD:");
    QScrollBar *bar = box->verticalScrollBar();
    QSignalSpy following(box.get(), &MonitorBox::followingChanged);

    // The reader scrolls up: new lines leave the view where it is.
    bar->setValue(10);
    QVERIFY(!box->isFollowing());
    QCOMPARE(following.size(), 1);
    const QString top = box->document()->findBlockByLineNumber(bar->value()).text();
    log.ShowMonitor("\x06", "RD:");
    log.ShowMonitor("\x15", "RD:");
    log.ShowMonitor("A\r\nB", QByteArray()); // a note of two lines
    QCOMPARE(bar->value(), 10);
    QCOMPARE(box->document()->findBlockByLineNumber(bar->value()).text(), top);
    QVERIFY(!endIsVisible(*box));

    // The way back counts the lines that came and brings the end.
    QToolButton *button = newLinesButton(*box);
    QVERIFY(button->isVisible());
    QCOMPARE(box->newLinesWhileHeld(), 4);
    QCOMPARE(button->text(), QStringLiteral("4 new lines \u2193"));
    QVERIFY(box->viewport()->geometry().contains(button->geometry()));
    button->click();
    QVERIFY(box->isFollowing());
    QVERIFY(endIsVisible(*box));
    QVERIFY(!button->isVisible());
    log.ShowMonitor("\x04", "SD:");
    QVERIFY(endIsVisible(*box));

    // Scrolled back to the end by hand: following again, without the button.
    bar->setValue(0);
    log.ShowMonitor("\x06", "RD:");
    QCOMPARE(button->text(), QStringLiteral("1 new line \u2193"));
    box->setFocus();
    QTest::keyClick(box.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(box->isFollowing());
    QVERIFY(!button->isVisible());
    log.ShowMonitor("\x06", "RD:");
    QVERIFY(endIsVisible(*box));

    // Dropping the oldest lines while held keeps the lines in view.
    log.setMaximumLines(150);
    bar->setValue(100);
    const QString held = box->document()->findBlockByLineNumber(bar->value()).text();
    log.ShowMonitor("\x06", "RD:");
    QVERIFY(box->text().startsWith("   <"));
    QCOMPARE(box->document()->findBlockByLineNumber(bar->value()).text(), held);
}

void TestMonitorBox::selectionStaysAsLinesCome()
{
    MonitorLog log(*box);
    for (int i = 0; i < 50; ++i)
        log.ShowMonitor(QByteArray::number(i), "RD:");
    QTextCursor selection(box->document()->findBlockByNumber(3));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    box->setTextCursor(selection);
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("RD:32"));
    log.ShowMonitor("\x06", "RD:");
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("RD:32"));
}

void TestMonitorBox::endStaysInViewOnResize()
{
    MonitorLog log(*box);
    for (int i = 0; i < 200; ++i)
        log.ShowMonitor(QByteArray(i % 40 + 1, 'A'), "RD:");
    QVERIFY(endIsVisible(*box));
    // Narrower: every long line takes more screen lines; the end stays.
    box->resize(160, 200);
    QVERIFY(endIsVisible(*box));
    box->resize(400, 120);
    QVERIFY(endIsVisible(*box));
    box->resize(289, 297);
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
    // A line that long reaches the screen when its batch interval ends.
    QTRY_VERIFY(!box->hasPendingText());
    QCOMPARE(box->document()->blockCount(), 2);
    QVERIFY(endIsVisible(*box));
    log.ShowMonitor("\x06", "SD:");
    QTRY_VERIFY(!box->hasPendingText());
    QVERIFY(endIsVisible(*box));
    QCOMPARE(box->document()->lastBlock().text(), QStringLiteral("SD:06"));
}

void TestMonitorBox::floodReachesTheScreenInBatches_data()
{
    // Blocks as a unit that never stops sending gives them: each far beyond
    // what the box shows at once, so all of them wait for one batch.
    const QByteArray hex = "\r\nRD:" + QByteArray(7000, 'A').toHex(' ').toUpper();
    QTest::addColumn<QList<QByteArray>>("inserts");
    QTest::newRow("blocks") << QList<QByteArray>(40, hex);
    QTest::newRow("CR LF split between blocks")
        << QList<QByteArray>{hex + "\r", "\nRD:41" + hex, hex + "\r", "\rRD:42" + hex};
    QTest::newRow("lone LF and every code")
        << QList<QByteArray>{hex, "\n" + allCodes(0, 255), hex + "\n", allCodes(128, 255) + hex};
    QTest::newRow("block then short lines")
        << QList<QByteArray>{hex, "\r\nSD:05", "\r\nRD:06", "\r\n   <a note>"};
}

void TestMonitorBox::floodReachesTheScreenInBatches()
{
    QFETCH(QList<QByteArray>, inserts);
    // Each change of the widget's text is laid out, painted and told to
    // screen readers (an accessibility text event of its own).
    int changes = 0;
    connect(box->document(), &QTextDocument::contentsChange, box.get(), [&changes] { ++changes; });
    // The same writes, each shown at once: the text that batching must give.
    MonitorBox unbatched;
    QByteArray all;
    // Every block ends a failed step, as when no frame ever comes whole.
    for (const QByteArray &insert : inserts) {
        box->insertAtCaret(insert);
        box->markLastLineFailed();
        unbatched.insertAtCaret(insert);
        unbatched.showPendingText();
        unbatched.markLastLineFailed();
        all += insert;
    }
    // The 8-bit text is whole at once; the screen waits for the batch.
    QCOMPARE(box->text(), all);
    QCOMPARE(changes, 0);
    QVERIFY(box->hasPendingText());
    QTRY_VERIFY(!box->hasPendingText());
    QCOMPARE(changes, 1);
    QVERIFY(shown(*box) == MonitorBox::displayText(all)); // QCOMPARE would print it all
    QVERIFY(shown(*box) == shown(unbatched));
    QCOMPARE(box->document()->blockCount(), unbatched.document()->blockCount());
    // The same lines marked, and drawn so.
    for (QTextBlock line = box->document()->begin(), other = unbatched.document()->begin(); line.isValid();
         line = line.next(), other = other.next()) {
        QCOMPARE(MonitorBox::isMarkedFailed(line), MonitorBox::isMarkedFailed(other));
        QCOMPARE(line.layout()->formats(), other.layout()->formats());
    }
    // And the view followed the batch to its end.
    QVERIFY(endIsVisible(*box));
}

void TestMonitorBox::aFullBatchIsShownAtOnce()
{
    // A thread held up under a flood: more text than one batch holds comes
    // before the interval's end. It reaches the screen in batches of at most
    // MaxBatchChars, without the event loop (so without the batch timer).
    int changes = 0;
    connect(box->document(), &QTextDocument::contentsChange, box.get(), [&changes] { ++changes; });
    const QByteArray hex = "\r\nRD:" + QByteArray(21845, 'A').toHex(' ').toUpper();
    QByteArray all;
    const int blocks = int(3 * MonitorBox::MaxBatchChars / hex.size()) + 1;
    for (int i = 0; i < blocks; ++i) {
        box->insertAtCaret(hex);
        all += hex;
    }
    QCOMPARE(box->text(), all);
    const QString whole = MonitorBox::displayText(all);
    const QString onScreen = shown(*box);
    QVERIFY(whole.startsWith(onScreen));
    QVERIFY2(whole.size() - onScreen.size() < MonitorBox::MaxBatchChars,
             qPrintable(QStringLiteral("%1 characters wait").arg(whole.size() - onScreen.size())));
    QVERIFY2(changes >= 3 && changes <= 4, qPrintable(QString::number(changes)));
    QTRY_VERIFY(!box->hasPendingText());
    QVERIFY(shown(*box) == whole);
    QVERIFY(endIsVisible(*box));
}

void TestMonitorBox::controlCharactersDrawnAsShaped()
{
    // The fitted font lays the text out without shaping; what the screen
    // shows is the same as with shaping, the boxes of control characters too.
    QByteArray text = "\r\nRD:";
    for (int code = 0; code < 0x20; ++code)
        if (code != '\r' && code != '\n')
            text += char(code);
    text += "\r\nRD:" + allCodes(0x7F, 0x9F) + "\r\nRD:" + allCodes(0x20, 0x7E).left(60)
        + "\r\nRD:A\x05" "B\x1F\x7F" "C\r\n   <a note> \"quoted\"";
    box->resize(640, 240);
    box->fitFixedFontTo({"RD:" + QByteArray(60, 'A')});
    QVERIFY(box->font().styleStrategy() & QFont::PreferNoShaping);
    MonitorBox shaped;
    shaped.resize(box->size());
    QFont font = box->font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() & ~QFont::PreferNoShaping));
    shaped.setFont(font);
    for (MonitorBox *each : {box.get(), &shaped}) {
        each->show();
        each->insertAtCaret(text);
        each->showPendingText();
    }
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(QTest::qWaitForWindowExposed(&shaped));
    const QImage drawn = box->viewport()->grab().toImage();
    QVERIFY(drawn == shaped.viewport()->grab().toImage());
}

void TestMonitorBox::frontDropsWhileTextWaits_data()
{
    // The monitor log drops the oldest lines (the front, up to a line break)
    // while blocks still wait for their batch: the cut may stand among the
    // lines on the screen, or reach into the waiting ones.
    QTest::addColumn<int>("shownBlocks");
    QTest::addColumn<int>("waitingBlocks");
    QTest::addColumn<int>("droppedBlocks");
    QTest::newRow("front of the shown lines") << 6 << 5 << 2;
    QTest::newRow("all the shown lines") << 6 << 5 << 6;
    QTest::newRow("into the waiting lines") << 6 << 5 << 8;
}

void TestMonitorBox::frontDropsWhileTextWaits()
{
    QFETCH(int, shownBlocks);
    QFETCH(int, waitingBlocks);
    QFETCH(int, droppedBlocks);
    MonitorBox unbatched;
    auto write = [&](const QByteArray &block, bool waits) {
        box->insertAtCaret(block);
        box->markLastLineFailed();
        if (!waits)
            box->showPendingText();
        unbatched.insertAtCaret(block);
        unbatched.showPendingText();
        unbatched.markLastLineFailed();
    };
    for (int i = 0; i < shownBlocks; ++i)
        write("\r\nRD:" + QByteArray(2000 + i, 'A').toHex(' ') + "\r\n   <note>", false);
    for (int i = 0; i < waitingBlocks; ++i)
        write("\r\nRD:" + QByteArray(3000 + i, 'B').toHex(' ') + "\r\n   <note>", true);
    QVERIFY(box->hasPendingText());
    // Each block is three lines (the break before it, its line and its note).
    qsizetype cut = 0;
    for (int i = 0; i < 2 * droppedBlocks; ++i)
        cut = box->text().indexOf("\r\n", cut + 1);
    QVERIFY(cut > 0);
    box->replaceFront(cut, "   <dropped>");
    unbatched.replaceFront(cut, "   <dropped>");
    QTRY_VERIFY(!box->hasPendingText());
    QVERIFY(box->text() == unbatched.text());
    QVERIFY(shown(*box) == MonitorBox::displayText(box->text()));
    QCOMPARE(box->document()->blockCount(), unbatched.document()->blockCount());
    for (QTextBlock line = box->document()->begin(), other = unbatched.document()->begin(); line.isValid();
         line = line.next(), other = other.next())
        QCOMPARE(MonitorBox::isMarkedFailed(line), MonitorBox::isMarkedFailed(other));
}

void TestMonitorBox::quietLinesShowAtOnce()
{
    // The operator's own command and its answer never wait for a batch.
    MonitorLog log(*box);
    log.ShowMonitor("\x05", "SD:");
    log.ShowMonitor("\x06", "RD:");
    QVERIFY(!box->hasPendingText());
    QCOMPARE(shown(*box), u"\nSD:05\nRD:06"_s);
    // Once a flood's block waits, a short line waits behind it, in its place.
    box->insertAtCaret("\r\nRD:" + QByteArray(5000, 'A'));
    log.ShowMonitor("\x15", "SD:");
    QVERIFY(box->hasPendingText());
    QTRY_VERIFY(!box->hasPendingText());
    QVERIFY(shown(*box).endsWith(u"AAAA\nSD:15"_s));
}

void TestMonitorBox::findSeesTheWaitingLines()
{
    // The operator searches for the line that just came, in the middle of a flood.
    box->insertAtCaret("\r\nRD:" + QByteArray(5000, 'A'));
    box->insertAtCaret("\r\nRD:02 5A 03");
    QVERIFY(box->hasPendingText());
    box->findBar()->open();
    box->findBar()->field()->setText(u"RD:02 5A"_s);
    QVERIFY(box->findBar()->findNext());
    QCOMPARE(box->textCursor().selectedText(), u"RD:02 5A"_s);
}

void TestMonitorBox::selectAllTakesTheWaitingLines()
{
    // Ctrl+A, Ctrl+C in the middle of a flood copies the newest line too.
    box->insertAtCaret("\r\nRD:" + QByteArray(5000, 'A'));
    box->insertAtCaret("\r\nRD:02 5A 03");
    QVERIFY(box->hasPendingText());
    box->setFocus();
    QTest::keyClick(box.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(u"\nRD:02 5A 03"_s));
}

void TestMonitorBox::operatorCannotType_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::newRow("letters") << QStringLiteral("TYPED INTO MONITOR") << int(Qt::Key_unknown);
    QTest::newRow("Return") << QString() << int(Qt::Key_Return);
    QTest::newRow("Backspace") << QString() << int(Qt::Key_Backspace);
    QTest::newRow("Delete") << QString() << int(Qt::Key_Delete);
    QTest::newRow("paste") << QString() << int(Qt::Key_V);
}

void TestMonitorBox::operatorCannotType()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    const QByteArray before("\r\n+0.001 SD:06\r\nRD:\xE9");
    box->insertAtCaret(before);
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    box->moveCursor(QTextCursor::PreviousCharacter);
    if (!typed.isEmpty())
        QTest::keyClicks(box.get(), typed);
    else
        QTest::keyClick(box.get(), Qt::Key(key), key == Qt::Key_V ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(box->text(), before);
    QCOMPARE(shown(*box), QStringLiteral("\n+0.001 SD:06\nRD:\u00E9"));

    // A screen reader is told it is read-only text.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box.get());
    QVERIFY(accessible);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(!accessible->state().editable);

    // The log goes on writing at the end.
    box->setCaretPosition(box->textLength());
    box->insertAtCaret("\r\nSD:04");
    QCOMPARE(box->text(), before + "\r\nSD:04");
}

void TestMonitorBox::readSelectCopyAndScrollByKeyboard()
{
    MonitorLog log(*box);
    for (int i = 0; i < 200; ++i)
        log.ShowMonitor(QByteArray::number(i), "RD:");
    box->setFocus();
    QScrollBar *bar = box->verticalScrollBar();
    const int end = bar->value();
    QTest::keyClick(box.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box.get(), Qt::Key_PageUp);
    QTest::keyClick(box.get(), Qt::Key_PageUp);
    QVERIFY2(bar->value() < end, qPrintable(QString::number(bar->value())));
    QVERIFY(!box->isFollowing());
    QTest::keyClick(box.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);

    // Select a line by keyboard and copy it.
    QTest::keyClick(box.get(), Qt::Key_Down);
    QTest::keyClick(box.get(), Qt::Key_Home);
    QTest::keyClick(box.get(), Qt::Key_End, Qt::ShiftModifier);
    const QString selected = box->textCursor().selectedText();
    QVERIFY2(QRegularExpression(QStringLiteral("^RD:\\d+$")).match(selected).hasMatch(), qPrintable(selected));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    QTest::keyClick(box.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->textCursor().selectedText().size(), box->document()->characterCount() - 1);
}

void TestMonitorBox::wrappedLinesContinueIndented_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("indent"); // characters
    QTest::addColumn<QByteArray>("field"); // a quoted field that stays on one screen line
    const QByteArray hex = QByteArray(120, 'A').toHex(' ').toUpper();
    QTest::newRow("block") << "SD:" + hex << 3 << QByteArray();
    QTest::newRow("block with its time") << "12:00:01.250  +0.003 RD:" + hex << 24 << QByteArray();
    QTest::newRow("note with a quoted field")
        << QByteArray("   <STX> \"EWD\" EEPROM Write data 1 of 2: \"First data and more words here\" (30)") << 5
        << QByteArray("\"First data and more words here\"");
}

void TestMonitorBox::wrappedLinesContinueIndented()
{
    QFETCH(QByteArray, line);
    QFETCH(int, indent);
    QFETCH(QByteArray, field);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->resize(field.isEmpty() ? 289 : 380, 297);
    box->insertAtCaret("\r\n" + line);
    const QTextBlock block = box->document()->lastBlock();
    box->document()->documentLayout()->blockBoundingRect(block);
    QTextLayout *layout = block.layout();
    QVERIFY2(layout->lineCount() >= 2, qPrintable(QString::number(layout->lineCount())));
    const qreal column = QFontMetricsF(box->font()).horizontalAdvance(block.text().left(indent));
    const qreal margin = layout->lineAt(0).x();
    for (int i = 1; i < layout->lineCount(); ++i) {
        QCOMPARE(layout->lineAt(i).x(), margin + column);
        QVERIFY(layout->lineAt(i).x() + layout->lineAt(i).naturalTextWidth() <= margin + layout->lineAt(0).width() + 1);
    }
    if (!field.isEmpty()) {
        const int at = block.text().indexOf(QString::fromLatin1(field));
        QVERIFY(at > 0);
        const QTextLine holding = layout->lineForTextPosition(at);
        QVERIFY(holding.textStart() + holding.textLength() >= at + field.size());
    } else {
        // The pairs of the continuation stand under the pairs of the first line.
        for (int i = 1; i < layout->lineCount(); ++i)
            QCOMPARE((layout->lineAt(i).textStart() - indent) % 3, 0);
    }
    // The document counts the lines the box shows.
    QCOMPARE(block.lineCount(), layout->lineCount());
}

void TestMonitorBox::find_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("hexBytes");
    QTest::addColumn<QList<int>>("lines"); // the blocks of the matches, going forward from the start
    QTest::newRow("text, any case") << QStringLiteral("read") << false << false << QList<int>{4, 5};
    QTest::newRow("text, match case") << QStringLiteral("Read") << true << false << QList<int>{4};
    QTest::newRow("text, nowhere") << QStringLiteral("Write") << false << false << QList<int>{};
    // HEX bytes: in the HEX lines as pairs, in the ASCII lines (and notes) as the characters.
    QTest::newRow("HEX bytes, spaced") << QStringLiteral("43 52 43") << false << true << QList<int>{1, 3, 4};
    QTest::newRow("HEX bytes, run together") << QStringLiteral("435243") << false << true << QList<int>{1, 3, 4};
    QTest::newRow("HEX bytes, small letters") << QStringLiteral("02 4b") << false << true << QList<int>{};
    QTest::newRow("HEX bytes, one pair") << QStringLiteral("06") << false << true << QList<int>{2, 6};
    QTest::newRow("HEX bytes, a CR shown as code 1") << QStringLiteral("41 0D") << false << true << QList<int>{7};
    QTest::newRow("no HEX bytes") << QStringLiteral("4G") << false << true << QList<int>{};
}

void TestMonitorBox::find()
{
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(bool, hexBytes);
    QFETCH(QList<int>, lines);
    MonitorLog log(*box);
    log.ShowMonitor("\x02" "CRC\x03" "Q", "SD:");   // 1: HEX
    log.ShowMonitor("\x06", "RD:");                   // 2: HEX
    box->setAsciiOption(nullptr);
    QTextDocument *document = box->document();
    box->insertAtCaret("\r\nSD:\x02" "CRC\x03" "Q");       // 3: as ASCII shows it
    box->insertAtCaret("\r\n   <STX> \"CRC\" Read");        // 4
    box->insertAtCaret("\r\n   message line: Status : read"); // 5
    box->insertAtCaret("\r\nRD:06");                        // 6
    box->insertAtCaret("\r\nRD:A\x01\n");                  // 7: A CR LF in ASCII
    QList<int> found;
    QTextCursor at(document);
    for (int turn = 0; turn < 8; ++turn) {
        bool wrapped = false;
        at = FindBar::find(document, at, pattern, matchCase, hexBytes, false, &wrapped);
        if (at.isNull() || wrapped)
            break;
        found << at.block().blockNumber();
    }
    QCOMPARE(found, lines);
    if (lines.isEmpty())
        return;
    // Backward from the end: the last match first; past the first, it wraps.
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    bool wrapped = true;
    QTextCursor last = FindBar::find(document, end, pattern, matchCase, hexBytes, true, &wrapped);
    QCOMPARE(last.block().blockNumber(), lines.last());
    QVERIFY(!wrapped);
    QTextCursor start(document);
    FindBar::find(document, start, pattern, matchCase, hexBytes, true, &wrapped);
    QVERIFY(wrapped);
}

void TestMonitorBox::findBarAsTheOperatorUsesIt()
{
    MonitorLog log(*box);
    for (int i = 0; i < 200; ++i)
        box->insertAtCaret(i == 40 ? "\r\nRD:15 16" : i == 150 ? "\r\nRD:15 17" : "\r\nRD:06");
    FindBar *bar = box->findBar();
    QVERIFY(!bar->isVisible());
    bar->open();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->field()->hasFocus());
    // The bar lies below the text, inside the box.
    QVERIFY(box->rect().contains(bar->geometry()));
    QVERIFY(!bar->geometry().intersects(box->viewport()->geometry()));

    QTest::keyClicks(bar->field(), QStringLiteral("RD:15"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("RD:15"));
    QCOMPARE(box->textCursor().block().text(), QStringLiteral("RD:15 16"));
    QVERIFY(box->viewport()->rect().contains(box->cursorRect()));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(box->textCursor().block().text(), QStringLiteral("RD:15 17"));
    QVERIFY(box->viewport()->rect().contains(box->cursorRect()));
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(box->textCursor().block().text(), QStringLiteral("RD:15 16"));

    // Lines that come while a match is shown leave the view on it.
    log.ShowMonitor("\x06", "RD:");
    QVERIFY(!box->isFollowing());
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("RD:15"));

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(box->hasFocus());
}
void TestMonitorBox::coloursFromThePalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light desktop") << false;
    QTest::newRow("dark desktop") << true;
}

void TestMonitorBox::coloursFromThePalette()
{
    QFETCH(bool, dark);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Link, dark ? QColor(0x80, 0xC0, 0xFF) : QColor(0x00, 0x00, 0xC0));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Highlight, dark ? QColor(0xFF, 0x80, 0x40) : QColor(0xC0, 0x00, 0x00));
    box->setPalette(palette);
    box->insertAtCaret("\r\n12:00:00.000         SD:05\r\n   <ENQ> attempt 1 of 3\r\nRD:15\r\n   no answer");
    box->markLastLineFailed();
    // The colour that covers a character of a line, as the highlighter set it.
    auto colourAt = [this](int blockNumber, int at, bool *bold = nullptr) {
        const QTextBlock line = box->document()->findBlockByNumber(blockNumber);
        for (const QTextLayout::FormatRange &range : line.layout()->formats())
            if (at >= range.start && at < range.start + range.length) {
                if (bold)
                    *bold = range.format.fontWeight() == QFont::Bold;
                return range.format.foreground().color();
            }
        return QColor();
    };
    QCOMPARE(colourAt(1, 0), QColor());                        // the time: the text's own
    QCOMPARE(colourAt(1, 21), palette.color(QPalette::Link));  // SD: and its bytes
    QCOMPARE(colourAt(2, 5), QColor());                        // a note
    QCOMPARE(colourAt(3, 0), QColor());                                 // a block received: the text's own
    bool bold = false;
    QCOMPARE(colourAt(4, 5, &bold), WarningColour(palette)); // the failed step, apart from the sent lines
    QVERIFY(bold);
    QVERIFY(MonitorBox::isMarkedFailed(box->document()->findBlockByNumber(4)));
    QVERIFY(!MonitorBox::isMarkedFailed(box->document()->findBlockByNumber(3)));
    // The text itself is as it was.
    QCOMPARE(box->text(), QByteArray("\r\n12:00:00.000         SD:05\r\n   <ENQ> attempt 1 of 3\r\nRD:15\r\n   no answer"));
}

QTEST_MAIN(TestMonitorBox)
#include "tst_monitorbox.moc"
