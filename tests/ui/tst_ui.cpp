// The main window over a fake serial control in virtual time: start-up state,
// layout, menus and check marks, Send Command from each of its triggers, the
// command list, the keys, closing and exiting.

#include "core/controlcharacters.h"
#include "core/catalogue.h"
#include "engine/engine.h"
#include "tests/support/fakeserialcontrol.h"
#include "ui/frmmain.h"
#include "core/frame.h"
#include "ui/monitorbox.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

using namespace Qt::StringLiterals;

#include "tests/support/monitorroomplace.h"

#include <memory>

namespace {

// A place in twips as the window shows it at its layout scale: each edge at
// twips / 15 pixels times the scale, rounded.
int atScale(int twips, qreal scale)
{
    // At scale 1, 3975 twips are 265 pixels; at scale 1.25 they are 331.25, rounded to 331.
    return qRound(twips * scale / 15);
}

QRect atScale(const QRect &twips, qreal scale)
{
    // The size is the difference of rounded edges, not a rounded size, so rectangles that touch in
    // twips touch in pixels. At scale 1, a left of 20 and a width of 20 twips give edges 1 and 3
    // and so a width of 2, where the width alone would round to 1. QRect::right() would be one
    // short here, hence left plus width.
    const int left = atScale(twips.left(), scale);
    const int top = atScale(twips.top(), scale);
    return QRect(left, top, atScale(twips.left() + twips.width(), scale) - left,
                 atScale(twips.top() + twips.height(), scale) - top);
}

// Single control characters as byte arrays, so that they compare directly with whole blocks in the
// fake line's outputs.
const QByteArray ENQ(1, ControlCharacter::ENQ);
const QByteArray ACK(1, ControlCharacter::ACK);
const QByteArray EOT(1, ControlCharacter::EOT);
const QByteArray NAK(1, ControlCharacter::NAK);

const QString InitialMessage = QStringLiteral("Message : Please open communication port on pull down menu.");
const QString ClosedStatus = QStringLiteral("Comm port status : closed");
const QString SettingErrorText = QStringLiteral("Comm port closed! Please open comm port.");

// The ways to send a command that fire() can play.
enum class Trigger { Button, DoubleClick, ListEnter, ParameterEnter };

// Finds an entry by its whole text, hint included, as in "Write (first/second/third)". The index
// serves as a list row because the list follows the catalogue's order, which startupTexts()
// checks. An unknown text gives -1, which is no row.
int rowOf(const char *entryText)
{
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, entryText) == 0)
            return row;
    return -1;
}

} // namespace

// Lets a Trigger travel in a QVariant, as a test data column needs. The macro has to stand at
// global scope, hence after the namespace closes.
Q_DECLARE_METATYPE(Trigger)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after every test function, and once for each data
    // row, so no test sees a port, a monitor text or a clock time left by another.
    void init();
    void cleanup();

    void startupTexts();
    void startupMonitorText();
    void startupCheckMarks_data();
    void startupCheckMarks();
    void startupWindow();
    void startupTextOnOneLineEach();
    void monitorRoomShared_data();
    void monitorRoomShared();
    void layout_data();
    void layout();
    void autoSizedLabels_data();
    void autoSizedLabels();
    void focusOrder();
    void accessibleNames_data();
    void accessibleNames();
    void menus();
    void valueMenuEntries_data();
    void valueMenuEntries();

    void valueMenuPortClosed_data();
    void valueMenuPortClosed();
    void valueMenuPortOpen_data();
    void valueMenuPortOpen();
    void commEntryOpensPort_data();
    void commEntryOpensPort();
    void portCloseEntry();
    void failedOpenMarksChosenEntryAndStaysClosed();
    void checkMarkMovesOffLastEntry_data();
    void checkMarkMovesOffLastEntry();

    void sendWithPortClosed_data();
    void sendWithPortClosed();
    void sendWithPortOpen_data();
    void sendWithPortOpen();
    void sendOnHeaderLine_data();
    void sendOnHeaderLine();
    void sendWithNothingSelected();
    void writeDataGoesOutWithSeparators();
    void writeDataKeepsEveryCode_data();
    void writeDataKeepsEveryCode();
    void unconvertibleDataSendsNothing();
    void sendDuringExchangeIsDropped();

    void clickOnHeaderLine_data();
    void clickOnHeaderLine();
    void clickOnEntry_data();
    void clickOnEntry();
    void enterInWriteDataAddsLine();

    void monitorModeBanners();
    void clearMonitorAndAbout();

    void closingWindowClosesPort();
    void closingWithPortClosedDoesNothing();
    void exitEndsRunningExchange();
    void lostDeviceShowsClosed();
    void lossWhileGatheringIsReportedOnce();
    void portCloseDuringDataCheckKeepsToolAnswering();

private:
    // Looks a widget, menu or action up by object name at any depth below the window. A missing
    // name gives null and a warning that tells which one was wanted.
    template <typename T> T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    // The entries of a value menu are named by array name and zero-based index: the fourth baud
    // rate is "menBaudrateValue_3".
    QAction *entry(const QString &arrayName, int index) const
    {
        return child<QAction>(arrayName + QLatin1Char('_') + QString::number(index));
    }
    QListWidget *list() const { return child<QListWidget>(QStringLiteral("lisCommands")); }
    QString message() const { return child<QLabel>(QStringLiteral("labMessage"))->text(); }
    QString status() const { return child<QLabel>(QStringLiteral("labCommStatus"))->text(); }
    QByteArray monitor() const { return window->monitorBox().text(); }
    // Triggers the first port entry. With the start-up settings this opens port 1 at 9600,e,7,1.
    void openPort() { entry(QStringLiteral("menCommNo"), 0)->trigger(); }
    void clickRow(int row);
    void fire(Trigger trigger);

    // The window works on the objects declared above it: it holds the line and the reporter by
    // reference and gets plain pointers to the clock and the event pass. It stands last so that,
    // destroyed in reverse order, it goes first.
    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<ScriptedUnit> unit;
    std::unique_ptr<frmMain> window;
};

void TestMainWindow::init()
{
    reporter = std::make_unique<RecordingBoxes>();
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    unit = std::make_unique<ScriptedUnit>(*line, *clock, *pass);
    // The clock and the pass are lent, not handed over; the fixture's unique pointers still own
    // them. With them the window's waits run in virtual time, so a test of several seconds of line
    // traffic takes no such real time.
    window = std::make_unique<frmMain>(*line, *reporter, clock.get(), pass.get());
    window->show();
    // Geometry and mouse clicks mean something once the window is on the screen, so a test body
    // starts after that.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindow::cleanup()
{
    // Reverse order of init(): the window has to go while the line, the clock and the pass it
    // points to still exist, and the unit before the three objects it was built on.
    window.reset();
    unit.reset();
    pass.reset();
    clock.reset();
    line.reset();
    reporter.reset();
}

// Chooses a row as the user would, so the list's own selection rules apply: a click on a header
// line selects nothing.
void TestMainWindow::clickRow(int row)
{
    QListWidget *commands = list();
    // A row scrolled out of view has its rectangle outside the viewport, and a click there would
    // miss it. The click goes to the viewport because that is the widget which receives an item
    // view's mouse events.
    commands->scrollToItem(commands->item(row));
    QTest::mouseClick(commands->viewport(), Qt::LeftButton, {}, commands->visualItemRect(commands->item(row)).center());
}

// Plays one way of sending, on the selection as it stands. It returns when the handler does; with
// an open port that is after the exchange, since the engine waits inside it.
void TestMainWindow::fire(Trigger trigger)
{
    QListWidget *commands = list();
    switch (trigger) {
    case Trigger::Button:
        QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdSendCommand")), Qt::LeftButton);
        break;
    case Trigger::DoubleClick: {
        // With nothing selected, as after a click on a header line, the double-click lands on the
        // first row.
        QListWidgetItem *item = commands->selectedItems().value(0, commands->item(0));
        commands->scrollToItem(item);
        QTest::mouseDClick(commands->viewport(), Qt::LeftButton, {}, commands->visualItemRect(item).center());
        break;
    }
    case Trigger::ListEnter:
        commands->setFocus();
        QTest::keyClick(commands, Qt::Key_Return);
        break;
    case Trigger::ParameterEnter:
        QTest::keyClick(child<QLineEdit>(QStringLiteral("txtParameter")), Qt::Key_Return);
        break;
    }
}

void TestMainWindow::startupTexts()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Tamrel RVK/TQL/PJD/WY series product demo software"));
    QCOMPARE(message(), InitialMessage);
    QCOMPARE(status(), ClosedStatus);
    // The spelling is compared as it stands; the send tests look for the same text to show that
    // the box was left alone.
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtParameter"))->text(), QStringLiteral("Prameter"));
    QCOMPARE(child<QPlainTextEdit>(QStringLiteral("txtWriteData"))->toPlainText(),
             QStringLiteral("First data\nSecond data\nThird data\n"));
    QVERIFY(child<QRadioButton>(QStringLiteral("optHEX"))->isChecked());
    QVERIFY(!child<QRadioButton>(QStringLiteral("optASCII"))->isChecked());

    QListWidget *commands = list();
    // Row by row the list equals the catalogue, which lets rowOf() turn a catalogue index into a
    // list row.
    QCOMPARE(commands->count(), CatalogueSize);
    for (int row = 0; row < CatalogueSize; ++row)
        QCOMPARE(commands->item(row)->text(), QString::fromLatin1(Catalogue()[size_t(row)].text));
    QVERIFY(commands->selectedItems().isEmpty());

    // The string reads baud rate, parity, data bits, stop bits. The block check length is not in
    // it and is kept apart, in BCCMode.
    QCOMPARE(MakeSettings(window->settings().CommSetting), QByteArray("9600,e,7,1"));
    QVERIFY(line->calls.isEmpty()); // the port is not touched at start-up
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::startupMonitorText()
{
    const QByteArray text = monitor();
    QList<QByteArray> lines = text.split('\n');
    // Each of the 18 lines ends in CR LF, so the split at LF gives 19 pieces, the last one empty.
    // It is taken off here so that the loops below see real lines.
    QCOMPARE(lines.takeLast(), QByteArray()); // the last line is ended too
    QCOMPARE(lines.size(), 18);
    // Exactly one CR, at the end: a doubled or a stray one inside a line would show up here.
    for (const QByteArray &lineText : lines)
        QVERIFY2(lineText.endsWith('\r') && lineText.count('\r') == 1, lineText.constData());

    const QList<QByteArray> expected = {
        "Thank you for using Tamrel demo software. ",
        QByteArray(), QByteArray(), // our own words on how the tool is made
        "This is an open source program designed to help ",
        "you create software for Tamrel products.",
        "",
        "[How to operation]",
        "  1: Open communication port.",
        "  2: Select commands list item.",
        "  3: If parameter '( )' is required, input parameter in",
        "     [command parameter] or [write data].",
        "  4: Click [Send Command] button.",
        "  5: View communication contents and message.",
        "",
        "[Memo]",
        "  Monitor description",
        "  SD: Sent data to unit",
        "  RD: Received data from unit",
    };
    for (int i = 0; i < lines.size(); ++i) {
        // These two lines have free wording and are tested below by the words they must hold.
        if (i == 1 || i == 2)
            continue;
        QCOMPARE(lines[i].chopped(1), expected[i]);
    }
    const QByteArray madeWith = lines[1] + lines[2];
    QVERIFY(madeWith.contains("C++"));
    QVERIFY(madeWith.contains("Qt"));
    QVERIFY(madeWith.contains("Serial Port"));

    // The screen shows the same 18 lines, and an empty one after them.
    auto *box = child<MonitorBox>(QStringLiteral("txtMonitor"));
    QCOMPARE(box->document()->blockCount(), 19);
}

void TestMainWindow::startupCheckMarks_data()
{
    // One row per value menu: the array's name, how many entries it has, and the index of the one
    // checked at start. 9600 is the fourth of five rates, hence index 3.
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("checked"); // -1: none
    QTest::newRow("port") << u"menCommNo"_s << 4 << -1;
    QTest::newRow("9600") << u"menBaudrateValue"_s << 5 << 3;
    QTest::newRow("7 bits") << u"menBitlengthValue"_s << 2 << 0;
    QTest::newRow("Even") << u"menParityValue"_s << 3 << 0;
    QTest::newRow("1 bit") << u"menStopbitValue"_s << 2 << 0;
    QTest::newRow("1 byte") << u"menBCClengthValue"_s << 2 << 0;
}

void TestMainWindow::startupCheckMarks()
{
    QFETCH(QString, arrayName);
    QFETCH(int, entries);
    QFETCH(int, checked);
    for (int index = 0; index < entries; ++index) {
        QAction *action = entry(arrayName, index);
        QVERIFY(action);
        QVERIFY(action->isCheckable());
        QCOMPARE(action->isChecked(), index == checked);
    }
    // One index past the end must find nothing, so the number of entries is exact and not just a
    // minimum. findChild() is called directly because child() would warn about the expected miss.
    QVERIFY(!window->findChild<QAction *>(arrayName + QLatin1Char('_') + QString::number(entries)));
}

void TestMainWindow::startupWindow()
{
    // Port Open enabled, Port Close greyed out.
    QVERIFY(child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
    QVERIFY(!child<QAction>(QStringLiteral("menPortClose"))->isEnabled());

    // At the layout's size: the client area between the menu bar and the
    // status bar. It may be enlarged and maximized, never made smaller.
    const qreal scale = window->layoutScale();
    QVERIFY(scale >= 1.0);
    // At scale 1 the client area is 9525 / 15 = 635 by 6390 / 15 = 426 pixels.
    QCOMPARE(window->centralWidget()->size(), QSize(atScale(9525, scale), atScale(6390, scale)));
    QCOMPARE(window->size(), window->layoutSize());
    QCOMPARE(window->minimumSize(), window->layoutSize());
    QCOMPARE(window->size().height(),
             atScale(6390, scale) + window->menuBar()->height() + window->statusBar()->height());
    // Shows that no fixed size was set: a fixed size would make the maximum equal to the minimum.
    QVERIFY(window->maximumSize().width() > 2000 && window->maximumSize().height() > 2000);
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);

    // Centred on the screen by its outer size.
    const QRect screen = window->screen()->geometry();
    const QRect outer = window->frameGeometry();
    const QString where = QStringLiteral("window %1,%2 %3x%4 on screen %5,%6 %7x%8")
                              .arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())
                              .arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height());
    // One pixel of play, since the centre of a rectangle with an even side falls between two
    // pixels and is rounded.
    QVERIFY2(qAbs(outer.center().x() - screen.center().x()) <= 1, qPrintable(where));
    QVERIFY2(qAbs(outer.center().y() - screen.center().y()) <= 1, qPrintable(where));

    // The command list holds the focus.
    QCOMPARE(window->focusWidget(), list());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(QApplication::focusWidget(), list());
}

void TestMainWindow::startupTextOnOneLineEach()
{
    // At the first size, in the desktop's fixed-pitch font: no line of the
    // start-up text wraps, the command list still shows its widest entry
    // whole, and no gap along the row closes.
    QCOMPARE(window->size(), window->layoutSize());
    auto *monitor = child<QPlainTextEdit>(u"txtMonitor"_s);
    // Lets pending layout and resize events through before anything is measured.
    QCoreApplication::processEvents();
    const QList<QByteArray> lines = frmMainForm::startupText().split('\n');
    QTextBlock block = monitor->document()->begin();
    for (int i = 0; i < 18; ++i, block = block.next()) {
        QVERIFY(block.isValid());
        // A text block holds its line without the break, while the split source text still has the
        // CR.
        QCOMPARE(block.text().toLatin1() + "\r", lines.at(i));
        // Asking for the bounding rectangle makes the plain text layout lay the block out, so it
        // has to come before the line count is read.
        QRectF bounds = monitor->document()->documentLayout()->blockBoundingRect(block);
        QVERIFY2(block.layout()->lineCount() == 1,
                 qPrintable(u"line %1 takes %2 lines: %3"_s.arg(i + 1).arg(block.layout()->lineCount()).arg(block.text())));
        QVERIFY(bounds.height() > 0);
    }
    // The shortfall left after the list and the gaps have given what they can; zero means that the
    // monitor got the full width it asked for.
    QCOMPARE(window->monitorRoom().stillShort, 0);

    auto *list = child<QListWidget>(u"lisCommands"_s);
    // A scroll range of zero says that the list has nothing to scroll sideways to; the loop then
    // measures the entries one by one, so a failure names the entry.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        QVERIFY2(QFontMetrics(item->font()).horizontalAdvance(item->text()) <= list->viewport()->width(),
                 qPrintable(item->text()));
    }
    // 90 twips are 6 pixels at scale 1, the same floor that monitorRoomShared() passes in.
    const int floor = atScale(90, window->layoutScale());
    auto *commands = child<QWidget>(u"Frame1"_s);
    auto *frame = child<QWidget>(u"Frame2"_s);
    auto *client = child<QWidget>(u"client"_s);
    // The two frames stand in a splitter, so their positions are mapped to the client area before
    // they are compared with its edges.
    const QRect left = QRect(commands->mapTo(client, QPoint(0, 0)), commands->size());
    const QRect right = QRect(frame->mapTo(client, QPoint(0, 0)), frame->size());
    // The six gaps from left to right: client edge to commands frame, list to its frame's right
    // edge, frame to frame, monitor to its frame on the left and on the right, and monitor frame
    // to client edge. QRect::right() is the last pixel inside, hence the extra 1. By the table at
    // scale 1 the list ends at pixel 248 of a frame 265 wide, which leaves 265 - 248 - 1 = 16.
    const int gaps[] = {left.left(), commands->width() - list->geometry().right() - 1,
                        right.left() - left.right() - 1, monitor->x(),
                        frame->width() - monitor->geometry().right() - 1, client->width() - right.right() - 1};
    for (int gap : gaps)
        QVERIFY2(gap >= floor, qPrintable(u"a gap of %1 pixels"_s.arg(gap)));
}

void TestMainWindow::monitorRoomShared_data()
{
    // Gaps of 20 pixels each, a floor of 6.
    QTest::addColumn<int>("shortfall");
    QTest::addColumn<int>("spare");
    QTest::addColumn<QList<int>>("room"); // commands, then the six gaps, then what is still short
    // A negative shortfall means that there is width to spare; nothing moves and the surplus is
    // not handed out.
    QTest::newRow("fits") << -5 << 30 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    // The commands frame gives first: 25 is within its 30, so the gaps stay as they are.
    QTest::newRow("the list spares it") << 25 << 30 << QList<int>{25, 0, 0, 0, 0, 0, 0, 0};
    // The frame gives its 30 and 10 remain for six gaps: one pixel each, and the four left over go
    // one by one to the first four gaps.
    QTest::newRow("the gaps evenly") << 40 << 30 << QList<int>{30, 2, 2, 2, 2, 1, 1, 0};
    // The frame gives 10 of 200. A gap of 20 can give 14 before it reaches the floor of 6, so six
    // of them give 84, and 200 - 10 - 84 = 106 stays short.
    QTest::newRow("down to the floor") << 200 << 10 << QList<int>{10, 14, 14, 14, 14, 14, 14, 106};
}

void TestMainWindow::monitorRoomShared()
{
    QFETCH(int, shortfall);
    QFETCH(int, spare);
    QFETCH(QList<int>, room);
    const MonitorRoom shared = ShareMonitorRoom(shortfall, spare, RowGaps{20, 20, 20, 20, 20, 20}, 6);
    // Gathered in the order of the data column, so that one comparison shows the whole sharing
    // when it fails.
    const QList<int> got{shared.commandsNarrower, shared.clientLeft, shared.commandsRight, shared.gap,
                         shared.monitorLeft,      shared.monitorRight, shared.clientRight, shared.stillShort};
    QCOMPARE(got, room);
}

void TestMainWindow::layout_data()
{
    // In twips, relative to the container; the frames stand in the client
    // area, side by side in a splitter.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Frame1") << u"Frame1"_s << u""_s << QRect(240, 0, 3975, 5415) << u"Command Controls"_s;
    QTest::newRow("cmdSendCommand") << u"cmdSendCommand"_s << u"Frame1"_s << QRect(1920, 240, 1815, 375) << u"&Send Command"_s;
    QTest::newRow("lisCommands") << u"lisCommands"_s << u"Frame1"_s << QRect(240, 720, 3495, 2400) << u""_s;
    QTest::newRow("txtParameter") << u"txtParameter"_s << u"Frame1"_s << QRect(240, 3600, 3495, 270) << u"Prameter"_s;
    QTest::newRow("txtWriteData") << u"txtWriteData"_s << u"Frame1"_s << QRect(240, 4200, 3495, 975) << u""_s;
    QTest::newRow("Frame2") << u"Frame2"_s << u""_s << QRect(4440, 0, 4815, 5415) << u"Communication Monitor"_s;
    QTest::newRow("optHEX") << u"optHEX"_s << u"Frame2"_s << QRect(240, 480, 735, 180) << u"&HEX"_s;
    QTest::newRow("optASCII") << u"optASCII"_s << u"Frame2"_s << QRect(1080, 480, 975, 180) << u"&ASCII"_s;
    QTest::newRow("cmdClearMonitor") << u"cmdClearMonitor"_s << u"Frame2"_s << QRect(3000, 240, 1575, 375) << u"Clear &Monitor"_s;
    QTest::newRow("txtMonitor") << u"txtMonitor"_s << u"Frame2"_s << QRect(240, 720, 4335, 4455) << u""_s;
    QTest::newRow("labMessage") << u"labMessage"_s << u""_s << QRect(240, 5640, 6375, 495) << u""_s;
    QTest::newRow("labCommStatus") << u"labCommStatus"_s << u""_s << QRect(6840, 5640, 2415, 495) << u""_s;
}

void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    auto *widget = child<QWidget>(name);
    QVERIFY(widget);
    // By the table, with the width shared again so that the monitor holds its start-up text.
    const QRect geometry = PlacedWithRoom(name, atScale(twips, window->layoutScale()), window->monitorRoom());
    // The client area stands in a scroll area for screens smaller than the layout.
    QWidget *in = child<QWidget>(container.isEmpty() ? u"client"_s : container);
    // Mapping from the widget gives its place in the container even where a splitter lies between
    // the two.
    const QRect shown(widget->mapTo(in, QPoint(0, 0)), widget->size());
    if (qobject_cast<QRadioButton *>(widget)) {
        // As tall and wide as the style draws it, about the middle of its row.
        QCOMPARE(shown.left(), geometry.left());
        QVERIFY(qAbs(shown.center().y() - geometry.center().y()) <= 1);
        // The row is 180 twips, 12 pixels at scale 1, which can be less than a style needs for its
        // mark and text; so the height is checked as a lower bound and the place by its middle.
        QVERIFY(shown.height() >= qMax(geometry.height(), widget->sizeHint().height()));
        QVERIFY(shown.width() >= geometry.width());
    } else {
        QCOMPARE(shown, geometry);
    }
    // The group boxes are children of the splitter, although the table gives their place in the
    // client area. Other widgets must be direct children of the container.
    if (container.isEmpty() && qobject_cast<QGroupBox *>(widget))
        QCOMPARE(widget->parentWidget(), child<QWidget>(u"splitFrames"_s));
    else
        QCOMPARE(widget->parentWidget(), in);
    // Captions are compared for buttons and group boxes, the widgets whose text is fixed by the
    // layout.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
}

void TestMainWindow::autoSizedLabels_data()
{
    QTest::addColumn<QString>("name");
    // Just a position, no size: these labels take the size of their caption in the current font.
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("caption");
    // In twips; the captions with their access keys.
    QTest::newRow("Label2") << u"Label2"_s << QPoint(240, 480) << u"Comman&ds List"_s;
    QTest::newRow("Label4") << u"Label4"_s << QPoint(240, 3360) << u"Command &Parameter:( )"_s;
    QTest::newRow("Label3") << u"Label3"_s << QPoint(240, 3960) << u"&Write Data:( )"_s;
}

void TestMainWindow::autoSizedLabels()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QString, caption);
    auto *label = child<QLabel>(name);
    QCOMPARE(label->parentWidget(), child<QWidget>(QStringLiteral("Frame1")));
    const qreal scale = window->layoutScale();
    QCOMPARE(label->pos(), QPoint(atScale(position.x(), scale), atScale(position.y(), scale)));
    QCOMPARE(label->text(), caption);
    // Without this a longer caption or a larger font could be cut off while the position still
    // fitted.
    QCOMPARE(label->size(), label->sizeHint()); // sized to its caption
}

void TestMainWindow::focusOrder()
{
    const QStringList expected = {u"lisCommands"_s, u"txtParameter"_s, u"txtWriteData"_s, u"cmdSendCommand"_s,
                                  u"cmdClearMonitor"_s, u"optHEX"_s, u"optASCII"_s, u"txtMonitor"_s};
    QStringList order;
    QWidget *widget = list();
    // The focus chain is a ring that also holds widgets of no interest here, such as containers,
    // so those not in the expected list are passed over. The test comes at the end of the loop
    // because the walk starts on the widget that also ends it.
    do {
        if (expected.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != list());
    QCOMPARE(order, expected);

    // Tab in the multi-line boxes moves on instead of typing a tab.
    QVERIFY(child<QPlainTextEdit>(QStringLiteral("txtWriteData"))->tabChangesFocus());
    QVERIFY(child<QPlainTextEdit>(QStringLiteral("txtMonitor"))->tabChangesFocus());
}

void TestMainWindow::accessibleNames_data()
{
    // A screen reader speaks the accessible name. These four boxes have no caption of their own
    // that it could use instead.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("list") << u"lisCommands"_s << u"Commands List"_s;
    QTest::newRow("parameter") << u"txtParameter"_s << u"Command Parameter"_s;
    QTest::newRow("write data") << u"txtWriteData"_s << u"Write Data"_s;
    QTest::newRow("monitor") << u"txtMonitor"_s << u"Communication Monitor"_s;
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QCOMPARE(child<QWidget>(name)->accessibleName(), accessibleName);
}

void TestMainWindow::menus()
{
    // Writes a separator as "-", so one list comparison covers the captions, their order and where
    // the lines stand.
    auto titles = [](const QList<QAction *> &actions) {
        QStringList out;
        for (const QAction *action : actions)
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    QCOMPARE(titles(window->menuBar()->actions()),
             QStringList({u"&File"_s, u"&Comm"_s, u"&View"_s, u"A&bout"_s}));
    QCOMPARE(titles(child<QMenu>(QStringLiteral("menFile"))->actions()),
             QStringList({u"&Save Trace..."_s, u"&Record Trace..."_s, u"-"_s, u"E&xit"_s}));
    QCOMPARE(titles(child<QMenu>(QStringLiteral("menView"))->actions()),
             QStringList({u"&Timestamps"_s, u"&Explain"_s, u"&Control Characters by Name"_s, u"-"_s, u"&Find..."_s, u"Find &Next"_s,
                          u"Find Pre&vious"_s, u"-"_s, u"&Hide Handshake"_s, u"Show SD: &and RD:"_s,
                          u"Show &SD: Only"_s, u"Show &RD: Only"_s}));
    // Send Raw Block stands apart from the rest, after a line of its own.
    QCOMPARE(titles(child<QMenu>(QStringLiteral("menComm"))->actions()),
             QStringList({u"Port &Open"_s, u"Port &Close"_s, u"-"_s, u"&Baud rate"_s, u"Bit &Length"_s, u"&Parity"_s,
                          u"&Stop Bit"_s, u"BCC le&ngth"_s, u"-"_s, u"Send &Raw Block..."_s}));
    QCOMPARE(titles(child<QMenu>(QStringLiteral("menAbout"))->actions()), QStringList({u"A&bout Software"_s}));

    // The names of the entries that are not value arrays.
    QCOMPARE(child<QMenu>(QStringLiteral("menComm"))->actions().at(2), child<QAction>(QStringLiteral("menSP")));
    // Object names are looked up letter by letter, so they are written here exactly as the window
    // has them.
    const QStringList submenus = {u"menPortOpen"_s, u"menBaudrate"_s, u"menBitLenght"_s, u"menParity"_s, u"menStopbit"_s,
                                  u"menBCClength"_s};
    for (const QString &name : submenus)
        QVERIFY2(child<QMenu>(name) && child<QMenu>(name)->parent() == child<QMenu>(QStringLiteral("menComm")),
                 qPrintable(name));
    QVERIFY(child<QAction>(QStringLiteral("menExit")));
    QVERIFY(child<QAction>(QStringLiteral("menAboutSoftware")));
}

void TestMainWindow::valueMenuEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("arrayName");
    // The place of a caption in its list is the index in the entry's name: "19200" is the fifth,
    // so it is menBaudrateValue_4.
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("port") << u"menPortOpen"_s << u"menCommNo"_s << QStringList{u"Comm 1"_s, u"Comm 2"_s, u"Comm 3"_s, u"Comm 4"_s};
    QTest::newRow("baud") << u"menBaudrate"_s << u"menBaudrateValue"_s
                          << QStringList{u"1200"_s, u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s};
    QTest::newRow("bits") << u"menBitLenght"_s << u"menBitlengthValue"_s << QStringList{u"7 bits"_s, u"8 bits"_s};
    QTest::newRow("parity") << u"menParity"_s << u"menParityValue"_s << QStringList{u"Even"_s, u"Odd"_s, u"None"_s};
    QTest::newRow("stop") << u"menStopbit"_s << u"menStopbitValue"_s << QStringList{u"1 bit"_s, u"2 bits"_s};
    QTest::newRow("bcc") << u"menBCClength"_s << u"menBCClengthValue"_s << QStringList{u"1 byte"_s, u"2 byte + CR"_s};
}

void TestMainWindow::valueMenuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QString, arrayName);
    QFETCH(QStringList, captions);
    const QList<QAction *> actions = child<QMenu>(menu)->actions();
    QCOMPARE(actions.size(), captions.size());
    for (int index = 0; index < captions.size(); ++index) {
        QCOMPARE(actions[index]->text(), captions[index]);
        // Not just an equal caption: the action at this place in the menu must be the very object
        // that the array name finds, since the other tests trigger entries by name.
        QCOMPARE(actions[index], entry(arrayName, index));
    }
}

void TestMainWindow::valueMenuPortClosed_data()
{
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("bccMode");
    // Each row changes at most one value from the start-up 9600,e,7,1 with a BCC mode of 1. The
    // rows marked "again" choose the entry that is already checked, which must stay checked. The
    // BCC rows leave the settings string as it was.
    QTest::newRow("19200") << u"menBaudrateValue"_s << 4 << QByteArray("19200,e,7,1") << 1;
    QTest::newRow("1200") << u"menBaudrateValue"_s << 0 << QByteArray("1200,e,7,1") << 1;
    QTest::newRow("9600 again") << u"menBaudrateValue"_s << 3 << QByteArray("9600,e,7,1") << 1;
    QTest::newRow("8 bits") << u"menBitlengthValue"_s << 1 << QByteArray("9600,e,8,1") << 1;
    QTest::newRow("Odd") << u"menParityValue"_s << 1 << QByteArray("9600,o,7,1") << 1;
    QTest::newRow("None") << u"menParityValue"_s << 2 << QByteArray("9600,n,7,1") << 1;
    QTest::newRow("2 bits") << u"menStopbitValue"_s << 1 << QByteArray("9600,e,7,2") << 1;
    QTest::newRow("2 byte + CR") << u"menBCClengthValue"_s << 1 << QByteArray("9600,e,7,1") << 2;
    QTest::newRow("1 byte again") << u"menBCClengthValue"_s << 0 << QByteArray("9600,e,7,1") << 1;
}

void TestMainWindow::valueMenuPortClosed()
{
    QFETCH(QString, arrayName);
    QFETCH(int, index);
    QFETCH(QByteArray, settings);
    QFETCH(int, bccMode);

    entry(arrayName, index)->trigger();

    QCOMPARE(MakeSettings(window->settings().CommSetting), settings);
    QCOMPARE(int(window->settings().BCCMode), bccMode);
    // Runs until no entry has the next index, so it fits arrays of two to five entries without a
    // count in the data.
    for (int i = 0; window->findChild<QAction *>(arrayName + QLatin1Char('_') + QString::number(i)); ++i)
        QCOMPARE(entry(arrayName, i)->isChecked(), i == index);
    // Only the value and the check mark: the port stays closed and untouched.
    QVERIFY(line->calls.isEmpty());
    QCOMPARE(status(), ClosedStatus);
    QCOMPARE(message(), InitialMessage);
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::valueMenuPortOpen_data()
{
    // The same choices and the same resulting settings; what differs with an open port is checked
    // in the test itself.
    valueMenuPortClosed_data();
}

void TestMainWindow::valueMenuPortOpen()
{
    QFETCH(QString, arrayName);
    QFETCH(int, index);
    QFETCH(QByteArray, settings);
    QFETCH(int, bccMode);

    openPort();
    QVERIFY(line->PortOpen());
    // Drops the calls of the first open, so those compared below come from the menu choice.
    line->calls.clear();
    // The message line already says that the port is open. Another text is put there first, so
    // that finding the old one again proves that the port really was opened anew.
    window->setMessageLine(QStringLiteral("something else"));

    entry(arrayName, index)->trigger();

    QCOMPARE(int(window->settings().BCCMode), bccMode);
    for (int i = 0; window->findChild<QAction *>(arrayName + QLatin1Char('_') + QString::number(i)); ++i)
        QCOMPARE(entry(arrayName, i)->isChecked(), i == index);
    // Closed and opened again with the new settings.
    QVERIFY(line->PortOpen());
    QVERIFY(line->calls.size() >= 3);
    // The close has to be the first call and the open the last, with the new settings set in
    // between.
    QCOMPARE(line->calls.first(), QStringLiteral("setPortOpen 0"));
    QVERIFY(line->calls.contains(QStringLiteral("setSettings ") + QString::fromLatin1(settings)));
    QCOMPARE(line->calls.last(), QStringLiteral("setPortOpen 1"));
    QCOMPARE(status(), QStringLiteral("Comm port status : opened\nComm 1 : ") + QString::fromLatin1(settings));
    QCOMPARE(message(), QStringLiteral("Comm port open complete"));
    QVERIFY(!child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
    QVERIFY(child<QAction>(QStringLiteral("menPortClose"))->isEnabled());
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::commEntryOpensPort_data()
{
    QTest::addColumn<int>("index");
    // One row for each of the four port entries.
    for (int index = 0; index < 4; ++index)
        QTest::addRow("Comm %d", index + 1) << index;
}

void TestMainWindow::commEntryOpensPort()
{
    QFETCH(int, index);
    entry(QStringLiteral("menCommNo"), index)->trigger();

    // Entries count from 0 and ports from 1: entry 3 is "Comm 4" and must set port 4.
    QCOMPARE(int(window->settings().CommSetting.Port), index + 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(entry(QStringLiteral("menCommNo"), i)->isChecked(), i == index);
    QVERIFY(line->PortOpen());
    QVERIFY(line->calls.contains(QStringLiteral("setCommPort %1").arg(index + 1)));
    QCOMPARE(status(), QStringLiteral("Comm port status : opened\nComm %1 : 9600,e,7,1").arg(index + 1));
    QCOMPARE(message(), QStringLiteral("Comm port open complete"));
    QVERIFY(!child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
    QVERIFY(child<QAction>(QStringLiteral("menPortClose"))->isEnabled());
}

// Closing swaps the two menu entries back: the open submenu is usable again and Port Close is
// greyed out.
void TestMainWindow::portCloseEntry()
{
    openPort();
    child<QAction>(QStringLiteral("menPortClose"))->trigger();
    QVERIFY(!line->PortOpen());
    QCOMPARE(status(), ClosedStatus);
    QCOMPARE(message(), QStringLiteral("Comm port open complete")); // closing leaves it
    QVERIFY(child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
    QVERIFY(!child<QAction>(QStringLiteral("menPortClose"))->isEnabled());
}

void TestMainWindow::failedOpenMarksChosenEntryAndStaysClosed()
{
    // A port that cannot be opened: the failure is reported, the port stays
    // closed and its submenu usable. The mark moved before the open, to the
    // entry whose port number is now in force.
    line->failing << QStringLiteral("setPortOpen");
    entry(QStringLiteral("menCommNo"), 1)->trigger();
    QVERIFY(!line->PortOpen());
    QCOMPARE(int(window->settings().CommSetting.Port), 2);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(entry(QStringLiteral("menCommNo"), i)->isChecked(), i == 1);
    QCOMPARE(status(), ClosedStatus);
    QCOMPARE(message(), QStringLiteral("Comm port setting error : ") + line->failureDescription);
    // One box for one failure; the same cause also stands in the message line.
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].title, QStringLiteral("Warning"));
    QVERIFY(child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
}

void TestMainWindow::checkMarkMovesOffLastEntry_data()
{
    QTest::addColumn<QString>("arrayName");
    // The index of the last entry, for a check that clearing the old mark reaches the end of the
    // array.
    QTest::addColumn<int>("last");
    QTest::newRow("port") << u"menCommNo"_s << 3;
    QTest::newRow("baud") << u"menBaudrateValue"_s << 4;
    QTest::newRow("bits") << u"menBitlengthValue"_s << 1;
    QTest::newRow("parity") << u"menParityValue"_s << 2;
    QTest::newRow("stop") << u"menStopbitValue"_s << 1;
    QTest::newRow("bcc") << u"menBCClengthValue"_s << 1;
}

void TestMainWindow::checkMarkMovesOffLastEntry()
{
    QFETCH(QString, arrayName);
    QFETCH(int, last);
    // Two choices in a row: the mark goes to the last entry and must leave it again. For the port
    // array the first choice opens the port, so the second one is made while it is open.
    entry(arrayName, last)->trigger();
    entry(arrayName, 0)->trigger();
    for (int i = 0; i <= last; ++i)
        QCOMPARE(entry(arrayName, i)->isChecked(), i == 0);
}

void TestMainWindow::sendWithPortClosed_data()
{
    // These rows also serve sendWithPortOpen() and sendOnHeaderLine(), so the triggers are held to
    // the same behaviour in all three.
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("button") << Trigger::Button;
    QTest::newRow("double-click") << Trigger::DoubleClick;
    QTest::newRow("Enter in the list") << Trigger::ListEnter;
    QTest::newRow("Enter in the parameter box") << Trigger::ParameterEnter;
}

void TestMainWindow::sendWithPortClosed()
{
    QFETCH(Trigger, trigger);
    // A real command is chosen, so the closed port is the one thing that stands in the way of
    // sending.
    clickRow(rowOf("Read"));
    QCOMPARE(message(), QStringLiteral("Command : Read"));
    const QByteArray before = monitor();

    fire(trigger);

    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].title, QStringLiteral("Setting Error"));
    QCOMPARE(reporter->boxes[0].text, SettingErrorText);
    QVERIFY(!reporter->boxes[0].critical);
    // The port is checked before anything is written: no byte goes out, the monitor gains no line
    // and the message still names the command.
    QVERIFY(line->outputs.isEmpty());
    QCOMPARE(monitor(), before);
    QCOMPARE(message(), QStringLiteral("Command : Read"));
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtParameter"))->text(), QStringLiteral("Prameter"));
}

void TestMainWindow::sendWithPortOpen_data()
{
    sendWithPortClosed_data();
}

void TestMainWindow::sendWithPortOpen()
{
    QFETCH(Trigger, trigger);
    // The unit answers any block with ACK, the shortest way through an exchange.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    openPort();
    clickRow(rowOf("Read"));

    fire(trigger);

    QVERIFY(reporter->boxes.isEmpty());
    // The exchange is ENQ, the framed command, EOT. The last byte of the frame is the XOR of the
    // text and ETX: 43 ^ 52 ^ 43 ^ 03 = 51, with STX left out. The literal is in pieces because
    // C++ would read the C of "CRC" as a further hex digit of \x02.
    QCOMPARE(line->outputs, QList<QByteArray>({ENQ, QByteArray("\x02" "CRC" "\x03" "\x51"), EOT}));
    // The monitor shows blocks in the order they crossed the line, with the unit's answer to the
    // closing EOT too.
    QVERIFY(monitor().endsWith("\r\nSD:05\r\nRD:06\r\nSD:02 43 52 43 03 51\r\nRD:06\r\nSD:04\r\nRD:06"));
    QCOMPARE(message(), QStringLiteral("Status : Command and response OK"));
    // Enter in the parameter box is discarded there.
    QCOMPARE(child<QLineEdit>(QStringLiteral("txtParameter"))->text(), QStringLiteral("Prameter"));
}

void TestMainWindow::sendOnHeaderLine_data()
{
    sendWithPortClosed_data();
}

void TestMainWindow::sendOnHeaderLine()
{
    QFETCH(Trigger, trigger);
    openPort();
    // The click selects nothing, since a header can't be chosen. The triggers therefore run with
    // an empty selection, and the open port rules out the warning box as the reason why nothing is
    // sent.
    clickRow(rowOf("------EEPROM Control------------"));
    const QByteArray before = monitor();
    const QString messageBefore = message();

    fire(trigger);

    QVERIFY(line->outputs.isEmpty());
    QVERIFY(reporter->boxes.isEmpty());
    QCOMPARE(monitor(), before);
    QCOMPARE(message(), messageBefore);
}

void TestMainWindow::sendWithNothingSelected()
{
    // At start the list has the focus and no entry: Send, Enter and a
    // double-click on empty space send nothing, as for a header line.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    openPort();
    QVERIFY(list()->selectedItems().isEmpty());
    const QByteArray before = monitor();
    const QString messageBefore = message();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdSendCommand")), Qt::LeftButton);
    // The click on the button may have taken the focus, so the list gets it back before Enter is
    // pressed.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    QVERIFY(line->outputs.isEmpty());
    QCOMPARE(monitor(), before);
    QCOMPARE(message(), messageBefore);
    QVERIFY(reporter->boxes.isEmpty());

    // The current row is no choice: with its selection cleared, nothing is sent.
    list()->setCurrentRow(rowOf("Read"));
    list()->clearSelection();
    QCOMPARE(list()->currentRow(), rowOf("Read"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdSendCommand")), Qt::LeftButton);
    QVERIFY(line->outputs.isEmpty());
    QCOMPARE(monitor(), before);
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::writeDataGoesOutWithSeparators()
{
    // The box's lines reach the command text as CR LF, which becomes the
    // data separator between the three tracks.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    openPort();
    clickRow(rowOf("Write (first/second/third)"));
    fire(Trigger::Button);
    // Output 0 is the ENQ, output 1 the frame. The box text ends in a line break, yet no separator
    // follows the third track. The check byte 4D is the XOR of the text and ETX, in which the two
    // 1F separators cancel each other.
    QCOMPARE(line->outputs.value(1),
             QByteArray("\x02" "CWCFirst data\x1FSecond data\x1FThird data" "\x03" "\x4D"));
}

void TestMainWindow::writeDataKeepsEveryCode_data()
{
    QTest::addColumn<int>("code");
    // Code 0 is left out, and so are the two line break codes, which leaves 253 rows, named by
    // their hex code.
    for (int code = 1; code <= 255; ++code) {
        if (code != '\n' && code != '\r') // the box's line breaks become separators
            QTest::addRow("%02X", code) << code;
    }
}

void TestMainWindow::writeDataKeepsEveryCode()
{
    // Every code that the box holds reaches the frame as it is; a no-break
    // space (A0) once went out as a blank.
    QFETCH(int, code);
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    openPort();
    // The code stands between two letters, so a trimming of the ends can't hide its loss.
    child<QPlainTextEdit>(QStringLiteral("txtWriteData"))
        ->setPlainText(QStringLiteral("A") + QChar(char16_t(code)) + QStringLiteral("B"));
    clickRow(rowOf("Write (first/second/third)"));
    fire(Trigger::Button);
    QVERIFY(reporter->boxes.isEmpty());
    const QByteArray text = QByteArray("CWCA") + char(code) + "B";
    // Starts from ETX, which counts in the check while STX does not. For code A0 the text CWCA,
    // A0, B gives 57 ^ 41 ^ A0 ^ 42 = F4, and with 03 the check byte is F7.
    quint8 check = 0x03;
    for (char c : text)
        check ^= quint8(c);
    // Compared as spaced hex, so a failure shows the control codes in readable form.
    QCOMPARE(line->outputs.value(1).toHex(' '), ("\x02" + text + "\x03" + char(check)).toHex(' '));
}

void TestMainWindow::unconvertibleDataSendsNothing()
{
    // A character with no 8-bit code: the box, and then nothing goes out (a
    // Write without its data would be another command to the unit).
    openPort();
    // The euro sign is U+20AC, which does not fit in one byte. The port is open, so the one box
    // that comes up is about the data.
    child<QPlainTextEdit>(QStringLiteral("txtWriteData"))->setPlainText(QStringLiteral("price 5\u20AC"));
    clickRow(rowOf("Write (first/second/third)"));
    const QByteArray before = monitor();
    fire(Trigger::Button);
    QVERIFY(line->outputs.isEmpty());
    QCOMPARE(monitor(), before);
    QCOMPARE(reporter->boxes.size(), 1);
    // Just the end of the box text is fixed here; what comes before it is left open.
    QVERIFY(reporter->boxes[0].text.endsWith(u" Please confirm data box"_s));
    QCOMPARE(message(), u"Command : Write (first/second/third) not sent. Please confirm data box."_s);
}

void TestMainWindow::sendDuringExchangeIsDropped()
{
    // A second Send Command while the first one waits for the unit: only the
    // first goes out.
    openPort();
    clickRow(rowOf("Read"));
    int nestedSends = 0;
    unit->reaction = [&](const QByteArray &block) {
        // The test for ENQ comes first, so nestedSends counts the ENQs and nothing else, and the
        // first of them schedules the second click. A count of 1 at the end therefore proves that
        // the click started no second exchange.
        if (block == ENQ && nestedSends++ == 0)
            pass->at(clock->nowMs() + 1, [this] { fire(Trigger::Button); });
        return ScriptedUnit::says(ACK);
    };
    fire(Trigger::Button);
    QCOMPARE(nestedSends, 1);
    QCOMPARE(line->outputs, QList<QByteArray>({ENQ, QByteArray("\x02" "CRC" "\x03" "\x51"), EOT}));
    // The dropped click must not leave the engine marked as busy, or later sends would be dropped
    // too.
    QVERIFY(!window->engine().isBusy());
}

void TestMainWindow::clickOnHeaderLine_data()
{
    QTest::addColumn<int>("row");
    // The rows come from the catalogue itself, so a header added there is tested without a change
    // here.
    for (int row = 0; row < CatalogueSize; ++row)
        if (IsHeaderLine(Catalogue()[size_t(row)].text))
            QTest::addRow("row %d", row) << row;
}

void TestMainWindow::clickOnHeaderLine()
{
    QFETCH(int, row);
    clickRow(row);
    // A header names no command: it cannot be chosen.
    QVERIFY(list()->selectedItems().isEmpty());
    QCOMPARE(message(), InitialMessage);
}

void TestMainWindow::clickOnEntry_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::newRow("Reset") << u"Reset"_s;
    QTest::newRow("with its hint") << u"EEPROM Read (address)"_s;
    QTest::newRow("last command") << u"EEPROM Write End"_s;
    QTest::newRow("blank in the name") << u"Card End Position :Hold Rear"_s;
}

void TestMainWindow::clickOnEntry()
{
    QFETCH(QString, entryText);
    // The pointer is into a temporary byte array that lives until the call has returned, which is
    // as long as rowOf() needs it.
    clickRow(rowOf(entryText.toLatin1().constData()));
    QCOMPARE(message(), QStringLiteral("Command : ") + entryText);

    // Moving with the arrow keys selects too.
    QTest::keyClick(list(), Qt::Key_Up);
    // Read from the selection after the key, not worked out from the row. The message is compared
    // when the selected text isn't a header, since a header names no command.
    const QString above = list()->selectedItems().value(0)->text();
    if (!IsHeaderLine(above.toLatin1()))
        QCOMPARE(message(), QStringLiteral("Command : ") + above);
}

void TestMainWindow::enterInWriteDataAddsLine()
{
    openPort();
    // The port is open and a command is chosen, so if Enter sent anything from this box, the
    // outputs would show it.
    clickRow(rowOf("Read"));
    auto *writeData = child<QPlainTextEdit>(QStringLiteral("txtWriteData"));
    writeData->setFocus();
    // The start-up text ends in a line break, so typing at its end starts a fourth line.
    writeData->moveCursor(QTextCursor::End);
    QTest::keyClicks(writeData, QStringLiteral("Fourth"));
    QTest::keyClick(writeData, Qt::Key_Return);
    QCOMPARE(writeData->toPlainText(), QStringLiteral("First data\nSecond data\nThird data\nFourth\n"));
    QVERIFY(line->outputs.isEmpty());
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::monitorModeBanners()
{
    auto *hex = child<QRadioButton>(QStringLiteral("optHEX"));
    auto *ascii = child<QRadioButton>(QStringLiteral("optASCII"));
    const QByteArray start = monitor();

    // The same four bytes go in before, between and after the mode changes, so the expected text
    // shows what a mode does to new lines and that it leaves the old ones as they were.
    window->monitorLog().ShowMonitor("AB\r\n", "RD:");
    // Clicks near the left edge at half height, where the button draws its mark, since the widget
    // can be wider than what it draws.
    QTest::mouseClick(ascii, Qt::LeftButton, {}, QPoint(4, ascii->height() / 2));
    QVERIFY(ascii->isChecked());
    window->monitorLog().ShowMonitor("AB\r\n", "RD:");
    QTest::mouseClick(hex, Qt::LeftButton, {}, QPoint(4, hex->height() / 2));
    // Choosing the option that is already selected writes nothing.
    QTest::mouseClick(hex, Qt::LeftButton, {}, QPoint(4, hex->height() / 2));
    window->monitorLog().ShowMonitor("AB\r\n", "RD:");

    // HEX mode writes the line end as 0D 0A. In ASCII mode the CR turns into the byte 01 and the
    // LF stays as it is. A banner appears once per change, with none for the repeated click on
    // HEX.
    QCOMPARE(monitor(), start + "\r\nRD:41 42 0D 0A"
                                "\r\n------------Next ASCII Mode----------------"
                                "\r\nRD:AB\x01\n"
                                "\r\n------------Next HEX Mode-----------------"
                                "\r\nRD:41 42 0D 0A");
}

void TestMainWindow::clearMonitorAndAbout()
{
    QTest::mouseClick(child<QPushButton>(QStringLiteral("cmdClearMonitor")), Qt::LeftButton);
    QCOMPARE(monitor(), QByteArray());
    // The kept bytes and the text on the screen are held apart, so both are checked for being
    // empty.
    QCOMPARE(child<QPlainTextEdit>(QStringLiteral("txtMonitor"))->toPlainText(), QString());

    child<QAction>(QStringLiteral("menAboutSoftware"))->trigger();
    child<QAction>(QStringLiteral("menAboutSoftware"))->trigger();
    const QByteArray banner = MonitorLog::aboutBanner();
    // Each choice adds the banner again, with a line break before it even where the monitor was
    // empty.
    QCOMPARE(monitor(), "\r\n" + banner + "\r\n" + banner);
}

void TestMainWindow::closingWindowClosesPort()
{
    openPort();
    line->calls.clear();
    QVERIFY(window->close());
    QVERIFY(!line->PortOpen());
    // After the clear the list must hold exactly one call, so the close is neither missing nor
    // made twice. The window object lives on until cleanup(), so its status line can still be
    // read.
    QCOMPARE(line->calls, QList<QString>({QStringLiteral("setPortOpen 0")}));
    QCOMPARE(status(), ClosedStatus);
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::closingWithPortClosedDoesNothing()
{
    QVERIFY(window->close());
    // init() opens no port and closing has none to close, so the fake line must have seen no call
    // at all.
    QVERIFY(line->calls.isEmpty());
    QVERIFY(reporter->boxes.isEmpty());
}

void TestMainWindow::exitEndsRunningExchange()
{
    // A unit that NAKs every block after 700 ms keeps an exchange going for
    // seconds. Exit at 1000 ms: nothing more goes out, the waits end at once,
    // the port closes and the program ends.
    int exits = 0;
    // The handler stands in for the end of the program, so the test can count exits and go on to
    // look at the state left behind.
    window->setExitHandler([&] { ++exits; });
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(NAK, 700); };
    openPort();
    clickRow(rowOf("Read"));
    // Clears the record of calls from opening the port before the exchange starts.
    line->calls.clear();
    // Scheduled before the send because fire() does not return until the exchange is over; the
    // exit has to come from inside its wait.
    pass->at(1000, [&] { child<QAction>(QStringLiteral("menExit"))->trigger(); });
    fire(Trigger::Button);
    QCOMPARE(exits, 1);
    // The first ENQ is refused at about 700 ms and the second follows; its answer would be due at
    // about 1400 ms. Exit at 1000 falls between them, so two ENQs and no EOT are on the line.
    QCOMPARE(line->outputs, QList<QByteArray>({ENQ, ENQ}));
    QVERIFY(!line->PortOpen());
    // Virtual time stands within 10 ms of the exit, which shows that the pending wait was cut off
    // and did not run to its end.
    QVERIFY(clock->nowMs() < 1000 + 10);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->engine().isBusy());
}

void TestMainWindow::lostDeviceShowsClosed()
{
    openPort();
    // Device name and reason; the box joins them as "Lost <device>: <reason>".
    line->loseDevice({QStringLiteral("/dev/fake"), QStringLiteral("went away")});
    QCOMPARE(status(), ClosedStatus);
    QVERIFY(child<QMenu>(QStringLiteral("menPortOpen"))->menuAction()->isEnabled());
    QVERIFY(!child<QAction>(QStringLiteral("menPortClose"))->isEnabled());
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(reporter->boxes[0].text, QStringLiteral("Lost /dev/fake: went away"));

    // The port can be opened again from the menu.
    openPort();
    // The loss must leave the line in a state from which it opens again, not just greyed-in menu
    // entries.
    QVERIFY(line->PortOpen());
}

void TestMainWindow::lossWhileGatheringIsReportedOnce()
{
    // The unit's ENQ is answered; the device goes while its frame is being
    // gathered (the engine waits inside its handler). One report, and the
    // monitor and the message line keep the cause.
    openPort();
    // Times are on the virtual clock. The ENQ gets its ACK at once; the piece at 300 ms has STX
    // and text but no ETX, so the engine is still gathering when the device goes at 330.
    unit->sendAt(0, ScriptedUnit::says(ENQ, 0));
    unit->sendAt(300, ScriptedUnit::says(QByteArray("\x02" "DH2"), 0));
    pass->at(330, [&] { line->loseDevice({u"/dev/fake"_s, u"the device hung up"_s}); });
    // The limit is far beyond the loss, so a second report or a late answer would still fall
    // within the run.
    pass->runUntilIdle(5000);
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].text, u"Lost /dev/fake: the device hung up"_s);
    QCOMPARE(status(), ClosedStatus);
    QVERIFY(monitor().contains("\r\nPort lost: /dev/fake: the device hung up"));
    QVERIFY2(message().contains(u"Lost /dev/fake: the device hung up"_s), qPrintable(message()));
    // The ACK for the ENQ and nothing after it: the unfinished frame gets neither ACK nor NAK once
    // the line is gone.
    QCOMPARE(line->outputs, QList<QByteArray>({ACK}));
}

void TestMainWindow::portCloseDuringDataCheckKeepsToolAnswering()
{
    // A bad data frame, NAK, and Port Close while the repeat is awaited: the
    // check ends at once as a failure, and after the port opens again the
    // unit's ENQ is answered.
    openPort();
    unit->sendAt(0, ScriptedUnit::says(ENQ, 0));
    // The length 6 is given because the last byte is 00, which would otherwise end the string. By
    // the XOR rule the check byte of this frame is 44 ^ 52 ^ 31 ^ 03 = 24, so 00 makes it a bad
    // frame.
    unit->sendAt(300, ScriptedUnit::says(QByteArray("\x02" "DR1" "\x03" "\x00", 6), 0));
    pass->at(600, [&] { child<QAction>(QStringLiteral("menPortClose"))->trigger(); });
    // Stops 100 ms after the close. What is checked next must therefore have happened promptly and
    // not through a later time-out.
    pass->runUntilIdle(700);
    QCOMPARE(line->outputs, QList<QByteArray>({ACK, NAK}));
    QVERIFY(!line->PortOpen());
    QCOMPARE(message(), u"Status : Communication error.  Port closed"_s);
    // Neither flag may outlive the aborted check, or the ENQ below would meet an engine that
    // believes it is still in an exchange.
    QVERIFY(!window->engine().transactionState().Sending);
    QVERIFY(!window->engine().isBusy());

    openPort();
    line->outputs.clear();
    // The clock runs on from the first part, so both this time and the limit below are counted
    // from now.
    unit->sendAt(clock->nowMs() + 10, ScriptedUnit::says(ENQ, 0));
    pass->runUntilIdle(clock->nowMs() + 1000);
    QCOMPARE(line->outputs, QList<QByteArray>({ACK}));
    QVERIFY(reporter->boxes.isEmpty());
}

// Makes a main() with a QApplication, as the window needs. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_ui.moc"
