// The window next to a busy unit, as a bench engineer uses it for bring-up,
// over a fake control in virtual time: the counters in units, a refused Send
// that stays readable, the View options drawn again from the kept records,
// control characters by name, a held view that stays held, Send Raw Block's
// history, the recording field, the palette's colours, gaps between shown
// blocks, header lines, what a screen reader reads, and what a new user
// meets first (the first key in the list, the raw block field, menu tips).

#include "core/catalogue.h"
#include "core/frame.h"
#include "ui/elidedlabel.h"
#include "tests/support/fakeserialcontrol.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"
#include "ui/counterfields.h"
#include "core/messageboxes.h"
#include "ui/frmmain.h"
#include "ui/findbar.h"
#include "ui/monitorbox.h"
#include "ui/rawblockdialog.h"
#include "monitor/monitorlog.h"

#include <QAccessible>
#include <QScopeGuard>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QPointer>
#include <QMap>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QStandardPaths>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray ACK("\x06");
const QByteArray ENQ("\x05");
const QByteArray EOT("\x04");

int rowOf(const char *entryText)
{
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, entryText) == 0)
            return row;
    return -1;
}

// Every accessibility event the window sends, as an assistive technology's
// bridge would receive it.
struct SentEvent {
    QPointer<QObject> object;
    QAccessible::Event type;
    QString description; // as it read then
};
QList<SentEvent> sentEvents;

void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *sender = event->accessibleInterface();
    sentEvents.append({event->object(), event->type(), sender ? sender->text(QAccessible::Description) : QString()});
}

} // namespace

class TestWindowBringUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void counterTexts_data();
    void counterTexts();
    void countersKeepTheirWidthAndTellTheirValues();
    void refusedSendStaysInView();
    void viewOptionsRedrawWhatIsShown();
    void gapsCountFromTheBlockShownBefore();
    void controlCharactersByName();
    void hexFindIsExact_data();
    void hexFindIsExact();
    void rawBlockSendOnlyWithABlock();
    void rawBlocksOneAfterAnother();
    void failedLinesInAWarningColour_data();
    void failedLinesInAWarningColour();
    void headerLinesCannotBeChosen();
    void passingMessagesShortenedAndRecordingShown();
    void everyControlHasAName();
    void oneAnnouncementPerStatusChange();
    void heldViewStaysHeld();
    void newLinesCountWhatWaits();
    void checkableMenuEntriesTellTheirState();
    void statusChangesReachAssistiveTechnologiesOnce();
    void firstDownChoosesTheFirstCommand();
    void rawBlockFieldTakesTheKeys();
    void menuTipsReadableAtTheFirstSize();

private:
    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    QAction *action(const QString &name) const { return child<QAction>(name); }
    void openPort() { action(u"menCommNo_0"_s)->trigger(); }
    void sendRead()
    {
        child<QListWidget>(u"lisCommands"_s)->setCurrentRow(rowOf("Read"));
        window->cmdSendCommand_Click();
    }

    QList<QByteArray> monitorLines() const
    {
        QList<QByteArray> lines = window->monitorBox().text().split('\n');
        for (QByteArray &l : lines)
            l.replace('\r', "");
        return lines;
    }

    LogBoxes boxes; // as a window without its app's boxes would show them
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<ScriptedUnit> unit;
    std::unique_ptr<frmMain> window;
};

void TestWindowBringUp::initTestCase()
{
    // The raw block history goes to a folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(RawBlockHistory::defaultPath());
}

void TestWindowBringUp::init()
{
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    unit = std::make_unique<ScriptedUnit>(*line, *clock, *pass);
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    window = std::make_unique<frmMain>(*line, boxes, clock.get(), pass.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWindowBringUp::cleanup()
{
    window.reset();
    unit.reset();
    pass.reset();
    clock.reset();
    line.reset();
}

void TestWindowBringUp::counterTexts_data()
{
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("small") << qint64(3) << qint64(8) << u"RD 3 / 8 B"_s;
    QTest::newRow("999 bytes") << qint64(9999) << qint64(999) << u"RD 9999 / 999 B"_s;
    QTest::newRow("kilobytes") << qint64(10000) << qint64(1250) << u"RD 10.0k / 1.25 kB"_s;
    QTest::newRow("five minutes of a flood") << qint64(19138) << qint64(1254191989) << u"RD 19.1k / 1.25 GB"_s;
    QTest::newRow("just below a megabyte") << qint64(254000) << qint64(999600) << u"RD 254k / 1.00 MB"_s;
    QTest::newRow("millions") << qint64(1250000) << qint64(12500000) << u"RD 1.25M / 12.5 MB"_s;
}

void TestWindowBringUp::counterTexts()
{
    QFETCH(qint64, blocks);
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    LinkCounters counters;
    counters.blocksReceived = blocks;
    counters.bytesReceived = bytes;
    auto *fields = child<CounterFields>(u"labCounters"_s);
    fields->showCounters(counters);
    QCOMPARE(child<QLabel>(u"labCountReceived"_s)->text(), shown);
}

void TestWindowBringUp::countersKeepTheirWidthAndTellTheirValues()
{
    auto *fields = child<CounterFields>(u"labCounters"_s);
    auto *received = child<QLabel>(u"labCountReceived"_s);
    openPort();
    sendRead();
    QCOMPARE(received->text(), u"RD 3 / 3 B"_s);
    const int width = received->width();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(received);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), u"Received"_s);
    QCOMPARE(accessible->text(QAccessible::Description), u"3 blocks, 3 bytes received"_s);

    // Five minutes of a flood: the same width, the exact values for a screen reader.
    LinkCounters flood = window->counters();
    flood.blocksReceived = 19138;
    flood.bytesReceived = 1254191989;
    fields->showCounters(flood);
    QCoreApplication::processEvents();
    QCOMPARE(received->text(), u"RD 19.1k / 1.25 GB"_s);
    QCOMPARE(received->width(), width);
    QCOMPARE(accessible->text(QAccessible::Description), u"19138 blocks, 1254191989 bytes received"_s);
}

void TestWindowBringUp::refusedSendStaysInView()
{
    openPort();
    unit->reaction = nullptr;
    auto *send = child<QPushButton>(u"cmdSendCommand"_s);
    const QString sendTip = send->toolTip();
    child<QListWidget>(u"lisCommands"_s)->setCurrentRow(rowOf("Read"));
    // The unit announces data of its own; Send is pressed while it sends.
    const qint64 start = clock->nowMs();
    unit->sendAt(start + 10, ScriptedUnit::says(ENQ, 0));
    unit->answer(QList<QByteArray>{MakeSendData("DR0123", ResorceSettings()), EOT, ""});
    pass->at(start + 12, [send] { send->click(); });
    pass->runUntilIdle();

    // The unit's verdict came after the refusal, on the message line; the
    // refusal stays in a field of its own and on the button.
    QVERIFY(!window->findChild<QLabel *>(u"labMessage"_s)->text().contains(u"Command not sent"_s));
    auto *refused = child<ElidedLabel>(u"labSendRefused"_s);
    QVERIFY(refused);
    QVERIFY(refused->isVisible());
    QCOMPARE(refused->text(), u"Not sent: the unit is sending a block"_s);
    QVERIFY(window->statusBar()->rect().contains(QRect(refused->mapTo(window->statusBar(), QPoint()), refused->size())));
    QVERIFY2(send->toolTip().contains(u"Cannot send now: the unit is sending a block"_s), qPrintable(send->toolTip()));
    QCOMPARE(send->accessibleDescription(), u"Cannot send now: the unit is sending a block"_s);
    // A passing message leaves it in view.
    window->statusBar()->showMessage(u"Trace saved"_s, 5000);
    QVERIFY(refused->isVisible());

    // The next command that goes out clears it.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    sendRead();
    QVERIFY(!refused->isVisible());
    QCOMPARE(send->toolTip(), sendTip);
    QVERIFY(send->accessibleDescription().isEmpty());
}

void TestWindowBringUp::viewOptionsRedrawWhatIsShown()
{
    openPort();
    sendRead(); // in HEX
    child<QRadioButton>(u"optASCII"_s)->click();
    sendRead(); // in ASCII
    const QByteArray shown = window->monitorBox().text();
    QVERIFY(shown.startsWith(frmMainForm::startupText()));
    const QList<QByteArray> hexLines = {"SD:05", "RD:06", "SD:02 43 52 43 03 51", "RD:06", "SD:04", "RD:06"};
    const QList<QByteArray> asciiLines = {"SD:\x05", "RD:\x06", "SD:\x02" "CRC\x03Q", "RD:\x06", "SD:\x04", "RD:\x06"};
    QCOMPARE(monitorLines().mid(19), hexLines + QList<QByteArray>{MonitorLog::asciiBanner()} + asciiLines);

    // Hide Handshake takes the lines already shown too; each keeps its mode,
    // the banner stays between them.
    action(u"menHideHandshake"_s)->trigger();
    QCOMPARE(monitorLines().mid(19),
             (QList<QByteArray>{"SD:02 43 52 43 03 51", MonitorLog::asciiBanner(), "SD:\x02" "CRC\x03Q"}));
    // Only what was received; then both again, exactly as before.
    action(u"menHideHandshake"_s)->trigger();
    action(u"menShowReceived"_s)->trigger();
    QCOMPARE(monitorLines().mid(19), (QList<QByteArray>{"RD:06", "RD:06", "RD:06", MonitorLog::asciiBanner(),
                                                         "RD:\x06", "RD:\x06", "RD:\x06"}));
    action(u"menShowBoth"_s)->trigger();
    QCOMPARE(window->monitorBox().text(), shown);

    // Timestamps and Explain reach the earlier blocks.
    action(u"menTimestamps"_s)->trigger();
    const QList<QByteArray> stamped = monitorLines().mid(19);
    QCOMPARE(stamped.size(), 13);
    const QRegularExpression stamp(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d [ +0-9.]{7} (SD|RD):"_s);
    for (int i : {0, 5, 7, 12})
        QVERIFY2(stamp.match(QString::fromLatin1(stamped.at(i))).hasMatch(), stamped.at(i).constData());
    QCOMPARE(stamped.at(2).mid(21), QByteArray("SD:02 43 52 43 03 51"));
    action(u"menTimestamps"_s)->trigger();
    action(u"menExplain"_s)->trigger();
    const QList<QByteArray> explained = monitorLines().mid(19);
    QCOMPARE(explained.at(0), QByteArray("SD:05"));
    QCOMPARE(explained.at(1), QByteArray("   <ENQ> attempt 1 of 3"));
    QVERIFY(explained.contains("   message line: Status : Command and response OK"));
    action(u"menExplain"_s)->trigger();
    QCOMPARE(window->monitorBox().text(), shown);

    // Clear Monitor empties what can be drawn again.
    window->cmdClearMonitor_Click();
    action(u"menTimestamps"_s)->trigger();
    QCOMPARE(window->monitorBox().text(), QByteArray());
}

void TestWindowBringUp::gapsCountFromTheBlockShownBefore()
{
    openPort();
    window->cmdClearMonitor_Click();
    action(u"menShowSent"_s)->trigger();
    action(u"menTimestamps"_s)->trigger();
    // Each answer 30 ms after the block; the next block goes out at once.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK, 30); };
    sendRead();
    const QList<QByteArray> lines = monitorLines().mid(1);
    QCOMPARE(lines.size(), 3);
    QList<qint64> sentAt;
    qint64 lastReceived = -1;
    for (const TraceRecord &record : window->trace().records()) {
        if (record.direction == TraceRecord::Direction::Sent)
            sentAt << record.timeMs;
        else if (record.direction == TraceRecord::Direction::Received && sentAt.size() == 1)
            lastReceived = record.timeMs;
    }
    QCOMPARE(sentAt.size(), 3);
    // From the SD: line before, not from the hidden RD: between them.
    const auto gap = [](qint64 ms) { return " +" + QByteArray::number(ms / 1000) + '.'
                                            + QByteArray::number(ms % 1000).rightJustified(3, '0'); };
    QVERIFY(sentAt.at(1) - lastReceived != sentAt.at(1) - sentAt.at(0));
    QCOMPARE(lines.at(1).mid(13, 7), gap(sentAt.at(1) - sentAt.at(0)));
    QCOMPARE(lines.at(2).mid(13, 7), gap(sentAt.at(2) - sentAt.at(1)));
}

void TestWindowBringUp::controlCharactersByName()
{
    auto *names = action(u"menControlNames"_s);
    QVERIFY(names && names->isCheckable() && !names->isChecked());
    openPort();
    child<QRadioButton>(u"optASCII"_s)->click();
    sendRead();
    const QByteArray unnamed = window->monitorBox().text();
    QVERIFY(unnamed.contains("SD:\x05\r\nRD:\x06"));

    // The lines already shown and the ones to come.
    names->trigger();
    QList<QByteArray> lines = monitorLines().mid(20);
    QCOMPARE(lines, (QList<QByteArray>{"SD:<ENQ>", "RD:<ACK>", "SD:<STX>CRC<ETX>Q", "RD:<ACK>", "SD:<EOT>", "RD:<ACK>"}));
    // What a copy and a screen reader get: names, no control bytes.
    MonitorBox &box = window->monitorBox();
    const QString shownText = box.toPlainText();
    QVERIFY(shownText.contains(u"SD:<STX>CRC<ETX>Q"_s));
    // A CR and an LF received stay on the block's line.
    unit->sendAt(clock->nowMs() + 10, ScriptedUnit::says("\x1b" "A\r\n\x7f", 0));
    pass->runUntilIdle();
    QVERIFY(monitorLines().contains("RD:<ESC>A<CR><LF><DEL>"));
    // HEX lines do not change.
    child<QRadioButton>(u"optHEX"_s)->click();
    sendRead();
    QCOMPARE(monitorLines().mid(monitorLines().size() - 6, 1), QList<QByteArray>{"SD:05"});

    // Off again: as it was, byte for byte.
    names->trigger();
    QVERIFY(window->monitorBox().text().startsWith(unnamed));
    QCOMPARE(window->viewOptions().controlNames, false);
}

void TestWindowBringUp::hexFindIsExact_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("found");
    QTest::newRow("41 is A, not a") << u"41"_s << false;
    QTest::newRow("61 is a") << u"61"_s << true;
    QTest::newRow("62 63, the rest of it") << u"62 63"_s << true;
    QTest::newRow("42 43 is BC, not bc") << u"42 43"_s << false;
}

void TestWindowBringUp::hexFindIsExact()
{
    QFETCH(QString, pattern);
    QFETCH(bool, found);
    openPort();
    child<QRadioButton>(u"optASCII"_s)->click();
    window->cmdClearMonitor_Click(); // the banner's capitals go
    unit->sendAt(clock->nowMs() + 10, ScriptedUnit::says("xabc", 0));
    pass->runUntilIdle();
    QVERIFY(monitorLines().contains("RD:xabc"));
    action(u"menFind"_s)->trigger();
    FindBar *find = window->monitorBox().findBar();
    find->setHexBytes(true);
    find->field()->setText(pattern);
    QCOMPARE(find->findNext(), found);
    QByteArray bytes;
    QVERIFY(FindBar::parseHexBytes(pattern, &bytes));
    if (found)
        QCOMPARE(window->monitorBox().textCursor().selectedText().toLatin1(), bytes);
}

void TestWindowBringUp::rawBlockSendOnlyWithABlock()
{
    openPort();
    action(u"menSendRawBlock"_s)->trigger();
    auto *dialog = child<RawBlockDialog>(u"dlgRawBlock"_s);
    QVERIFY(dialog && dialog->isVisible());
    auto *field = dialog->findChild<QLineEdit *>(u"txtRawBlock"_s);
    auto *send = dialog->findChild<QPushButton *>(u"cmdSendRaw"_s);
    field->setText(u"02 4"_s);
    QVERIFY(!send->isEnabled());
    QVERIFY(send->toolTip().contains(u"odd number of hex digits"_s));
    // Enter with no block sends nothing and says nothing of an exchange.
    line->outputs.clear();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(line->outputs.isEmpty());
    QVERIFY(!child<QLabel>(u"labMessage"_s)->text().contains(u"exchange"_s));
    QVERIFY(dialog->isVisible());
    field->setText(u"06"_s);
    QVERIFY(send->isEnabled());
    QCOMPARE(dialog->findChild<QLabel *>(u"labRawBytes"_s)->text(), u"1 byte: 06"_s);
    QAccessibleInterface *bytes = QAccessible::queryAccessibleInterface(dialog->findChild<QLabel *>(u"labRawBytes"_s));
    QCOMPARE(bytes->text(QAccessible::Description), u"1 byte: 06"_s);
}

void TestWindowBringUp::rawBlocksOneAfterAnother()
{
    QFile::remove(RawBlockHistory::defaultPath());
    openPort();
    window->cmdClearMonitor_Click();
    action(u"menSendRawBlock"_s)->trigger();
    auto *dialog = child<RawBlockDialog>(u"dlgRawBlock"_s);
    auto *field = dialog->findChild<QLineEdit *>(u"txtRawBlock"_s);
    line->outputs.clear();
    // Enter sends, and the dialog stays open for the next.
    field->setText(u"05"_s);
    QTest::keyClick(field, Qt::Key_Return);
    pass->runUntilIdle();
    QVERIFY(dialog->isVisible());
    field->setText(u"02 43 52 43 03 51"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(child<QLabel>(u"labMessage"_s)->text(), u"Raw block sent: 6 bytes"_s);
    pass->runUntilIdle();
    QCOMPARE(line->outputs, (QList<QByteArray>{"\x05", "\x02" "CRC\x03Q"}));
    QCOMPARE(dialog->findChild<QLabel *>(u"labRawOutcome"_s)->text(), u"Raw block sent: 6 bytes"_s);

    // Up and Down go through what was sent.
    field->clear();
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(field->text(), u"02 43 52 43 03 51"_s);
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(field->text(), u"05"_s);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(field->text(), QString());

    // Kept across runs: a new window's dialog has them.
    window.reset();
    window = std::make_unique<frmMain>(*line, boxes, clock.get(), pass.get());
    window->show();
    openPort();
    action(u"menSendRawBlock"_s)->trigger();
    dialog = child<RawBlockDialog>(u"dlgRawBlock"_s);
    QCOMPARE(dialog->history().entries().size(), 2);
    field = dialog->findChild<QLineEdit *>(u"txtRawBlock"_s);
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(field->text(), u"02 43 52 43 03 51"_s);

    // Unchecked, the dialog closes after a send, as it did.
    dialog->findChild<QCheckBox *>(u"chkKeepOpen"_s)->setChecked(false);
    QTest::keyClick(field, Qt::Key_Return);
    pass->runUntilIdle();
    QVERIFY(!dialog->isVisible());
}

void TestWindowBringUp::failedLinesInAWarningColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark Fusion") << true;
}

void TestWindowBringUp::failedLinesInAWarningColour()
{
    QFETCH(bool, dark);
    if (dark) {
        // The dark palette that Fusion users set.
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(53, 53, 53));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(25, 25, 25));
        palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(53, 53, 53));
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Link, QColor(42, 130, 218));
        palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
        palette.setColor(QPalette::HighlightedText, Qt::black);
        window->setPalette(palette);
    }
    openPort();
    sendRead();
    unit->reaction = nullptr; // no answer: the step fails
    sendRead();
    MonitorBox &box = window->monitorBox();
    box.showPendingText();
    QCoreApplication::processEvents();
    const QColor base = box.palette().color(QPalette::Base);
    QColor sent;
    QColor failed;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        box.document()->documentLayout()->blockBoundingRect(block);
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.fontWeight() == QFont::Bold)
                failed = range.format.foreground().color();
            else if (block.text().startsWith(u"SD:"_s))
                sent = range.format.foreground().color();
        }
    }
    QVERIFY(sent.isValid() && failed.isValid());
    const auto ratio = [](const QColor &a, const QColor &b) {
        const auto lum = [](const QColor &c) {
            const auto ch = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
        };
        return (qMax(lum(a), lum(b)) + 0.05) / (qMin(lum(a), lum(b)) + 0.05);
    };
    const QString colours = u"failed %1, sent %2 on %3"_s.arg(failed.name(), sent.name(), base.name());
    QVERIFY2(ratio(failed, base) >= 4.5, qPrintable(colours));
    QVERIFY2(ratio(sent, base) >= 3.0, qPrintable(colours));
    // A red, far from the sent lines' blue.
    const int hue = failed.hslHue();
    QVERIFY2(hue <= 20 || hue >= 340, qPrintable(colours));
    const int apart = qAbs(hue - sent.hslHue());
    QVERIFY2(qMin(apart, 360 - apart) >= 90, qPrintable(colours));
}

void TestWindowBringUp::headerLinesCannotBeChosen()
{
    auto *commands = child<QListWidget>(u"lisCommands"_s);
    int header = -1;
    for (int row = 1; row < commands->count() && header < 0; ++row)
        if (commands->item(row)->text().startsWith(QLatin1Char('-')))
            header = row;
    QVERIFY(header > 1);
    const QRect at = commands->visualItemRect(commands->item(header));
    QTest::mouseClick(commands->viewport(), Qt::LeftButton, {}, at.center());
    QVERIFY(commands->selectedItems().isEmpty());
    // The keys step over it, from the command above to the one below.
    commands->setCurrentRow(header - 1);
    commands->setFocus();
    QTest::keyClick(commands, Qt::Key_Down);
    QCOMPARE(commands->currentRow(), header + 1);
    QCOMPARE(commands->selectedItems().value(0), commands->item(header + 1));
    // Still drawn as a header, in its place.
    QVERIFY(commands->item(header)->font().bold());
}

void TestWindowBringUp::passingMessagesShortenedAndRecordingShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a-trace-recorded-for-the-bring-up-of-the-new-reader-on-bench-three.jsonl"_s);
    openPort();
    QVERIFY(window->recordTrace(path));
    // The header is in the file at once, before any block.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.readLine();
    QVERIFY2(header.startsWith("{") && header.endsWith("\n"), header.constData());
    file.close();

    auto *recording = child<ElidedLabel>(u"labRecording"_s);
    QVERIFY(recording && recording->isVisible());
    QCOMPARE(recording->text(), u"Recording a-trace-recorded-for-the-bring-up-of-the-new-reader-on-bench-three.jsonl"_s);
    QVERIFY(recording->toolTip().contains(path));
    QVERIFY(window->statusBar()->rect().contains(QRect(recording->mapTo(window->statusBar(), QPoint()), recording->size())));
    // A menu entry's tip shows in the line of passing messages.
    auto *passing = child<ElidedLabel>(u"labPassing"_s);
    QVERIFY(passing && passing->isVisible());
    QStatusTipEvent tip(u"Send bytes exactly as typed: no framing, no BCC, no handshake"_s);
    QCoreApplication::sendEvent(window.get(), &tip);
    QCOMPARE(passing->text(), tip.tip());

    window->stopRecordingTrace();
    QVERIFY(!recording->isVisible());
    // Too long for its line: shortened with an ellipsis, whole in its tip.
    QCOMPARE(passing->text(), u"Trace recorded to "_s + path);
    QVERIFY(passing->isElided());
    QVERIFY(passing->shownText().contains(QChar(0x2026)));
    QCOMPARE(passing->toolTip(), passing->text());
    QCOMPARE(passing->accessibleDescription(), passing->text());
}

void TestWindowBringUp::everyControlHasAName()
{
    openPort();
    sendRead();
    action(u"menFind"_s)->trigger();
    window->monitorBox().findBar()->field()->setText(u"Read"_s);
    window->monitorBox().findBar()->findNext();
    window->monitorBox().findBar()->findNext(); // the status says "wrapped" or nothing
    // The view held with lines after it: the new-lines button shows.
    window->monitorBox().verticalScrollBar()->setValue(0);
    sendRead();
    QStringList unnamed;
    std::function<void(QAccessibleInterface *, const QString &)> walk = [&](QAccessibleInterface *node,
                                                                           const QString &path) {
        if (!node || node->state().invisible)
            return;
        const QAccessible::Role role = node->role();
        static const QSet<QAccessible::Role> plain = {QAccessible::Client, QAccessible::Pane, QAccessible::Window,
                                                      QAccessible::Separator, QAccessible::ScrollBar,
                                                      QAccessible::Cell, QAccessible::ListItem, QAccessible::Row,
                                                      QAccessible::List, QAccessible::Grouping};
        QObject *object = node->object();
        const QString name = node->text(QAccessible::Name);
        const QString here = path + u"/"_s + (object ? QString::fromLatin1(object->metaObject()->className()) + u"("_s
                                                          + object->objectName() + u")"_s
                                                    : u"?"_s);
        if (name.trimmed().isEmpty() && !plain.contains(role) && !(role == QAccessible::StaticText && object
                                                                    && qobject_cast<QLabel *>(object)
                                                                    && static_cast<QLabel *>(object)->text().isEmpty()))
            unnamed << here + u" role "_s + QString::number(role);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), here);
    };
    walk(QAccessible::queryAccessibleInterface(window.get()), QString());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u"\n"_s)));

    // Values, not only names.
    auto *newLines = child<QToolButton>(u"butNewLines"_s);
    QVERIFY(newLines && newLines->isVisible());
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(newLines);
    QVERIFY2(button->text(QAccessible::Name).contains(u"new line"_s)
                 || button->text(QAccessible::Description).contains(u"new line"_s),
             qPrintable(button->text(QAccessible::Name)));
    QAccessibleInterface *result = QAccessible::queryAccessibleInterface(child<QLabel>(u"labFindResult"_s));
    QCOMPARE(result->text(QAccessible::Name), u"Find result"_s);
}

void TestWindowBringUp::oneAnnouncementPerStatusChange()
{
    // The announcement as the line makes it (the events themselves are
    // counted in statusChangesReachAssistiveTechnologiesOnce).
    auto *message = child<ElidedLabel>(u"labMessage"_s);
    QSignalSpy announced(message, &ElidedLabel::announced);
    window->setMessageLine(u"Status : Command and response OK"_s);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toString(), u"Status : Command and response OK"_s);
    QCOMPARE(message->accessibleDescription(), u"Status : Command and response OK"_s);
    // The same text again tells nothing new; a new one is announced once.
    window->setMessageLine(u"Status : Command and response OK"_s);
    QCOMPARE(announced.size(), 1);
    // Through an exchange: each change once, never the same text twice running.
    openPort();
    sendRead();
    QVERIFY(announced.size() > 1);
    for (int i = 1; i < announced.size(); ++i)
        QVERIFY(announced.at(i).first() != announced.at(i - 1).first());
    QCOMPARE(announced.last().first().toString(), u"Status : Command and response OK"_s);
    // The port status line too.
    QSignalSpy status(child<ElidedLabel>(u"labCommStatus"_s), &ElidedLabel::announced);
    window->menPortClose_Click();
    QCOMPARE(status.size(), 1);
}

void TestWindowBringUp::heldViewStaysHeld()
{
    openPort();
    window->cmdClearMonitor_Click();
    MonitorLog &log = window->monitorLog();
    log.setMaximumLines(60);
    MonitorBox &box = window->monitorBox();
    for (int i = 0; i < 50; ++i)
        log.ShowMonitor("line " + QByteArray::number(i), QByteArray());
    box.showPendingText();
    QCoreApplication::processEvents();
    // The reader scrolls up to line 3 and reads.
    const QTextBlock third = box.document()->findBlockByNumber(4);
    QCOMPARE(third.text(), u"line 3"_s);
    box.verticalScrollBar()->setValue(third.firstLineNumber());
    QVERIFY(!box.isFollowing());
    const QString inView = box.cursorForPosition(QPoint(2, 2)).block().text();
    QCOMPARE(inView, u"line 3"_s);

    // A flood: many times the line bound.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    for (int i = 0; i < 40; ++i)
        sendRead();
    box.showPendingText();
    QCoreApplication::processEvents();
    QVERIFY(!box.isFollowing());
    QCOMPARE(box.cursorForPosition(QPoint(2, 2)).block().text(), inView);
    // What went is counted above it.
    const QByteArray top = box.text().left(box.text().indexOf('\r'));
    QVERIFY2(top.startsWith("   <") && top.endsWith(" older lines dropped>"), top.constData());
    QCOMPARE(box.cursorForPosition(QPoint(2, 2)).block().previous().text().toLatin1(), top);

    // Back at the end: the newest lines, within the bound again.
    box.followEnd();
    box.showPendingText();
    QCoreApplication::processEvents();
    QVERIFY(box.isFollowing());
    QVERIFY(box.text().endsWith("RD:06"));
    QVERIFY(box.text().count('\n') <= 60);
    QCOMPARE(window->trace().size(), 40 * 7);
}

void TestWindowBringUp::newLinesCountWhatWaits()
{
    openPort();
    window->cmdClearMonitor_Click();
    MonitorLog &log = window->monitorLog();
    log.setMaximumLines(60);
    MonitorBox &box = window->monitorBox();
    for (int i = 0; i < 50; ++i)
        log.ShowMonitor("line " + QByteArray::number(i), QByteArray());
    box.showPendingText();
    QCoreApplication::processEvents();
    // Held at the top, with a pane too small for what comes: most of it waits.
    box.verticalScrollBar()->setValue(0);
    QVERIFY(!box.isFollowing());
    box.setCapacity(box.textLength() + 600);
    for (int i = 0; i < 40; ++i)
        sendRead();
    box.showPendingText();
    QCoreApplication::processEvents();
    QVERIFY(!box.isFollowing());
    // The button counts every line that came, those waiting too: six blocks
    // an exchange (its verdict is a trace record, not a line with Explain off).
    auto *newLines = child<QToolButton>(u"butNewLines"_s);
    QVERIFY(newLines->isVisible());
    QCOMPARE(newLines->accessibleDescription(), u"%1 new lines"_s.arg(40 * 6));
    box.followEnd();
    QVERIFY(!newLines->isVisible());
}

void TestWindowBringUp::checkableMenuEntriesTellTheirState()
{
    // Open as the operator opens it: the entries are the menu's children then.
    auto *menu = window->findChild<QMenu *>(u"menView"_s);
    menu->popup(QPoint(10, 10));
    action(u"menTimestamps"_s)->setChecked(true);
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(view);
    QHash<QString, QAccessible::State> states;
    for (int i = 0; i < view->childCount(); ++i)
        states.insert(view->child(i)->text(QAccessible::Name), view->child(i)->state());
    menu->hide();
    for (const QString &name : {u"Timestamps"_s, u"Explain"_s, u"Control Characters by Name"_s, u"Hide Handshake"_s}) {
        QVERIFY2(states.contains(name), qPrintable(name));
        QVERIFY2(states.value(name).checkable, qPrintable(name));
    }
    QVERIFY(states.value(u"Timestamps"_s).checked);
    QVERIFY(!states.value(u"Explain"_s).checked);
    QVERIFY(!states.value(u"Find..."_s).checkable);
    action(u"menTimestamps"_s)->setChecked(false);
}

void TestWindowBringUp::statusChangesReachAssistiveTechnologiesOnce()
{
    // The events as the platform hands them to a bridge.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    const auto stop = qScopeGuard([platform] {
        QAccessible::installUpdateHandler(nullptr);
        platform->setActive(false);
    });
    // What one line sent: each change of its text one description change
    // and one alert, never its name, never the same text twice running.
    auto changesOf = [](QObject *line) {
        QStringList told;
        int alerts = 0;
        for (const SentEvent &sent : std::as_const(sentEvents)) {
            if (sent.object != line)
                continue;
            if (sent.type == QAccessible::NameChanged)
                return u"a name change"_s;
            if (sent.type == QAccessible::Alert)
                ++alerts;
            if (sent.type == QAccessible::DescriptionChanged) {
                const QString text = sent.description;
                if (!told.isEmpty() && told.last() == text)
                    return u"\"%1\" twice"_s.arg(text);
                told << text;
            }
        }
        if (alerts != told.size())
            return u"%1 alerts for %2 changes"_s.arg(alerts).arg(told.size());
        return u"%1 changes"_s.arg(told.size());
    };
    auto *message = child<QLabel>(u"labMessage"_s);
    auto *status = child<QLabel>(u"labCommStatus"_s);
    auto *refused = child<QLabel>(u"labSendRefused"_s);

    sentEvents.clear();
    openPort();
    QCOMPARE(changesOf(status), u"1 changes"_s);
    sentEvents.clear();
    sendRead();
    // "Command : Read" as it is chosen, then the verdict.
    QCOMPARE(changesOf(message), u"2 changes"_s);
    QCOMPARE(message->accessibleDescription(), u"Status : Command and response OK"_s);

    // A refused Send: its own field tells it once.
    unit->reaction = nullptr;
    sentEvents.clear();
    const qint64 start = clock->nowMs();
    unit->sendAt(start + 10, ScriptedUnit::says(ENQ, 0));
    unit->answer(QList<QByteArray>{MakeSendData("DR0123", ResorceSettings()), EOT, ""});
    pass->at(start + 12, [this] { child<QPushButton>(u"cmdSendCommand"_s)->click(); });
    pass->runUntilIdle();
    QCOMPARE(changesOf(refused), u"1 changes"_s);

    sentEvents.clear();
    window->menPortClose_Click();
    QCOMPARE(changesOf(status), u"1 changes"_s);

    // The exact values follow when the shortened text stays the same.
    auto *fields = child<CounterFields>(u"labCounters"_s);
    LinkCounters flood = window->counters();
    flood.blocksReceived = 19138;
    fields->showCounters(flood);
    flood.blocksReceived = 19139;
    fields->showCounters(flood);
    QAccessibleInterface *received = QAccessible::queryAccessibleInterface(child<QLabel>(u"labCountReceived"_s));
    QTRY_VERIFY2_WITH_TIMEOUT(received->text(QAccessible::Description).startsWith(u"19139 blocks"_s), "the exact count", 5000);

    // The values themselves, for a reader that asks.
    for (const auto &[name, value] : {std::pair{u"labCountSent"_s, u"bytes sent"_s},
                                      std::pair{u"labCountReceived"_s, u"bytes received"_s},
                                      std::pair{u"labCountAttempts"_s, u"1 attempts"_s}}) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(child<QLabel>(name));
        QVERIFY2(field->text(QAccessible::Description).contains(value),
                 qPrintable(name + u": "_s + field->text(QAccessible::Description)));
        QVERIFY(!field->text(QAccessible::Name).isEmpty());
    }
    // The raw block's outcome in the dialog, once.
    openPort();
    window->menSendRawBlock_Click();
    auto *dialog = window->findChild<RawBlockDialog *>();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>(u"txtRawBlock"_s)->setText(u"05"_s);
    auto *outcome = dialog->findChild<QLabel *>(u"labRawOutcome"_s);
    sentEvents.clear();
    QTest::keyClick(dialog->findChild<QLineEdit *>(u"txtRawBlock"_s), Qt::Key_Return);
    QVERIFY2(outcome->accessibleDescription().contains(u"1 byte"_s), qPrintable(outcome->accessibleDescription()));
    int outcomeChanges = 0;
    for (const SentEvent &sent : std::as_const(sentEvents))
        outcomeChanges += sent.object == outcome && sent.type == QAccessible::DescriptionChanged;
    QCOMPARE(outcomeChanges, 1);
    QAccessibleInterface *bytes = QAccessible::queryAccessibleInterface(dialog->findChild<QLabel *>(u"labRawBytes"_s));
    QVERIFY2(bytes->text(QAccessible::Description).contains(u"1 byte"_s), qPrintable(bytes->text(QAccessible::Description)));
    dialog->close();
}

void TestWindowBringUp::firstDownChoosesTheFirstCommand()
{
    // A new user's first key in the list: Down chooses the first command.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *commands = child<QListWidget>(u"lisCommands"_s);
    QCOMPARE(QApplication::focusWidget(), commands);
    QVERIFY(commands->selectedItems().isEmpty());
    QTest::keyClick(commands, Qt::Key_Down);
    QCOMPARE(commands->selectedItems().size(), 1);
    QCOMPARE(commands->selectedItems().first()->text(), u"Read"_s);
}

void TestWindowBringUp::rawBlockFieldTakesTheKeys()
{
    openPort();
    window->menSendRawBlock_Click();
    auto *dialog = window->findChild<RawBlockDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *field = dialog->findChild<QLineEdit *>(u"txtRawBlock"_s);
    // Typed at once, without a click into the field.
    QCOMPARE(dialog->focusWidget(), field);
    QTest::keyClicks(field, u"05"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(line->outputs.size(), 1);
    QCOMPARE(line->outputs.last(), ENQ);
    // The next block typed takes the place of the one sent.
    QTest::keyClicks(field, u"04"_s);
    QCOMPARE(field->text(), u"04"_s);
    dialog->close();
}

void TestWindowBringUp::menuTipsReadableAtTheFirstSize()
{
    QCOMPARE(window->size(), window->layoutSize());
    auto *passing = child<ElidedLabel>(u"labPassing"_s);
    auto *more = child<QLabel>(u"labCountMore"_s);
    QVERIFY(!more->isVisible());
    // A hovered Comm entry's tip, whole, while the counters give way.
    QStatusTipEvent tip(u"Comm 1, the simulated unit"_s);
    QCoreApplication::sendEvent(window.get(), &tip);
    QTRY_VERIFY_WITH_TIMEOUT(!passing->isElided() && passing->shownText() == u"Comm 1, the simulated unit"_s, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(more->isVisible(), 5000);
    QCOMPARE(window->size(), window->layoutSize());
    // Gone with the tip: every counter in view again.
    QStatusTipEvent none{QString()};
    QCoreApplication::sendEvent(window.get(), &none);
    QTRY_VERIFY_WITH_TIMEOUT(!more->isVisible(), 5000);
    QVERIFY(child<QLabel>(u"labCountTimeouts"_s)->isVisible());
}

QTEST_MAIN(TestWindowBringUp)
#include "tst_ui_bringup.moc"
