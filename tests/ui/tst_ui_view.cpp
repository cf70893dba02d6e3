// The window as it reads and grows, over a fake control in virtual time: the
// monitor's fixed-pitch font and HEX columns, radio marks on the value menus,
// the buttons inside their frames, shortened message lines with the whole
// text as tool tip, the growth of the controls; and the View options, the
// link counters, the session trace and Save Trace.

#include "monitor/eventrecord.h"
#include "tests/support/monitorroomplace.h"
#include "ui/captionframe.h"
#include "core/catalogue.h"
#include "core/frame.h"
#include "ui/elidedlabel.h"
#include "engine/engine.h"
#include "tests/support/fakeserialcontrol.h"
#include "ui/frmmain.h"
#include "ui/findbar.h"
#include "ui/monitorbox.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/scriptedunit.h"
#include "monitor/stepmarker.h"
#include "monitor/tracefile.h"
#include "monitor/tracetext.h"
#include "ui/traceviewer.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QAction>
#include <QActionGroup>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QToolButton>
#include <QAbstractButton>
#include <QStatusBar>
#include <QSplitter>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The one-byte answer the scripted unit gives to a block it accepts. init() makes it the default
// reaction, and the longer scripts below mix it with other answers.
const QByteArray ACK("\x06");

// Walks the catalogue in order and compares whole texts, so the index found is also the row in
// lisCommands, which holds one row per catalogue entry in the same places. -1 means no entry has
// that text; as a current row it would select nothing.
int rowOf(const char *entryText)
{
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, entryText) == 0)
            return row;
    return -1;
}

// The visual lines of a block of the monitor, laid out as the box lays it out.
QList<QTextLine> visualLines(const MonitorBox &box, const QTextBlock &block)
{
    // A plain-text document lays its blocks out only when they are needed. Without this call, a
    // block not yet painted could report no lines at all, and the loop below would return an empty
    // or outdated list.
    box.document()->documentLayout()->blockBoundingRect(block); // lays the block out
    QList<QTextLine> lines;
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        lines << block.layout()->lineAt(i);
    return lines;
}

// Plays the operator at the save dialog the window opens: in folder, picks
// the type, types the name and presses Save; a question whether to replace a
// file is recorded and answered (No returns to the dialog, which is then
// cancelled). The name is typed just before Save, so that nothing the dialog
// does meanwhile (it reads the folder in the background) changes it. The
// questions come in a loop of their own inside Save, hence a timer of their
// own. Whatever is still open after the bound is cancelled: a test never
// hangs on a modal dialog.
class SaveDialogOperator : public QObject {
public:
    // Has to exist before the dialog is opened: the action that opens it does not return until the
    // dialog has closed, so only timers that already run can reach it from the dialog's own event
    // loop. The time bound counts from here, not from the moment the dialog appears.
    SaveDialogOperator(const QString &folder, const QString &type, const QString &name, bool replace)
        : m_folder(folder), m_type(type), m_name(name), m_replace(replace)
    {
        m_since.start();
        connect(&m_dialogTimer, &QTimer::timeout, this, &SaveDialogOperator::atTheDialog);
        connect(&m_questionTimer, &QTimer::timeout, this, &SaveDialogOperator::atTheQuestion);
        m_dialogTimer.start(10);
        m_questionTimer.start(10);
    }

    // True once a file dialog was found and filled in. A test checks it first, because a dialog
    // that never opened would leave the list of questions empty too, which looks the same as no
    // question asked.
    bool sawDialog() const { return m_sawDialog; }
    bool gaveUp() const { return m_gaveUp; }
    QStringList questions() const { return m_questions; }

private:
    // Returns false for the first 10000 ms, and the caller goes on. After that it notes the
    // failure, rejects the dialog so that its event loop ends, and returns true, which tells the
    // caller to leave the window alone.
    bool overTheBound(QWidget *modal)
    {
        if (m_since.elapsed() <= 10000)
            return false;
        m_gaveUp = true;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        return true;
    }

    void atTheDialog()
    {
        // The timer fires whether or not a dialog is open. With no modal window, or with the
        // message box on top, the cast gives null and the tick does nothing.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || m_sawDialog || overTheBound(dialog))
            return;
        // Set before accept() below, which may run an event loop of its own: a tick arriving in
        // there, or any later one, finds the work done and does not fill in the dialog again.
        m_sawDialog = true;
        dialog->setDirectory(m_folder);
        dialog->selectNameFilter(m_type);
        // Typing into the name field keeps the name just as given, with no suffix added here, so
        // the dialog itself has to complete it. selectFile() is for a dialog that has no field of
        // this object name.
        if (auto *nameEdit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
            nameEdit->setText(m_name);
        else
            dialog->selectFile(m_name);
        // Save (a slot of the dialog's own); a question is answered inside.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        // accept() has returned by now, and with it any question. If the file was accepted the
        // dialog is hidden already; if not, it would wait for another choice and the test with it.
        if (dialog->isVisible())
            dialog->reject(); // the answer was No
    }

    void atTheQuestion()
    {
        // Runs while atTheDialog() is still inside accept(). The message box is then the active
        // modal window, and not the file dialog beneath it.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || overTheBound(box))
            return;
        // The text is kept before the click, since the click closes the box and lets accept() go
        // on.
        m_questions << box->text();
        box->button(m_replace ? QMessageBox::Yes : QMessageBox::No)->click();
    }

    QString m_folder;
    QString m_type;
    QString m_name;
    bool m_replace;
    bool m_sawDialog = false;
    bool m_gaveUp = false;
    QStringList m_questions;
    QElapsedTimer m_since;
    QTimer m_dialogTimer;
    QTimer m_questionTimer;
};

} // namespace

// Qt Test calls init() before and cleanup() after each test method, and for a method with a _data
// partner around every row of it. Each row therefore starts with a new window, a closed port, an
// empty trace and a clock of its own; only the folder in dir is carried from one test to the next.
class TestWindowView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void monitorFontFitsBannerAndStartupText();
    void controlsHoldTheirText_data();
    void controlsHoldTheirText();
    void hexColumnsLineUp_data();
    void hexColumnsLineUp();
    void valueMenusShowRadioMarks_data();
    void valueMenusShowRadioMarks();
    void buttonsInsideTheirFrames_data();
    void buttonsInsideTheirFrames();
    void longLinesAreShortenedWithTooltip_data();
    void longLinesAreShortenedWithTooltip();
    void windowGrowsAndNeverShrinks();

    void viewOptionsOffAtStartAndFollowTheMenu();
    void explainAndTimestampsInTheWindow();
    void countersFromTheLineResetWhenThePortOpens();
    void countersAreFieldsThatMessagesLeaveInView();
    void linesKeepTheirNamesAndAnnounceTheirText_data();
    void linesKeepTheirNamesAndAnnounceTheirText();
    void shortcutsAndAccessKeys();
    void headerLinesDrawnAsHeaders();
    void filterFromTheViewMenu();
    void recordTraceAsItHappens();
    void sendRawBlockExactlyAsTyped();
    void portEventsOnTheMonitor();
    void failedStepIsMarked_data();
    void failedStepIsMarked();
    void unitStepsExplainedOnce();
    void traceKeepsWhatTheMonitorDrops();
    void saveTrace_data();
    void saveTrace();
    void saveTraceAsksAboutTheFileItWrites_data();
    void saveTraceAsksAboutTheFileItWrites();
    void traceFileGetsEachRecordAsItHappens();
    void savedTraceShownAgain();
    void stepMarkersShownAsLinesOfTheirOwn_data();
    void stepMarkersShownAsLinesOfTheirOwn();
    void traceShownAgainReadsAsLive_data();
    void traceShownAgainReadsAsLive();

private:
    // Looks a child up by its exact object name, at any depth below the window. It gives null for
    // an unknown name or another type, so renaming a control in the window means renaming it here
    // as well.
    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    // The entries of a menu array are named by the array and an index: entry(u"menCommNo"_s, 0)
    // looks for "menCommNo_0".
    QAction *entry(const QString &arrayName, int index) const
    {
        return child<QAction>(arrayName + QLatin1Char('_') + QString::number(index));
    }
    // Triggers the menu entry as a user would, so the port opens with the settings in force, which
    // at the start are 9600,e,7,1.
    void openPort() { entry(u"menCommNo"_s, 0)->trigger(); }
    // Read, with ACK to every block.
    void sendRead();
    // Every monitor line begins with CR LF, so splitting at LF leaves a CR on the end of each
    // piece but the last. After a clear, two lines come back as "\r", "SD:05\r", "RD:06"; the
    // first piece is what stood before the first line, and the first real line has index 1.
    QList<QByteArray> monitorLines() const { return window->monitorBox().text().split('\n'); }

    // The window and the unit are built on references and pointers to the objects declared above
    // them. Members are destroyed from the last to the first, so this order also holds when the
    // test object goes without cleanup().
    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<ScriptedUnit> unit;
    std::unique_ptr<frmMain> window;
    // One folder for the whole run, removed with the test object. Tests that leave files in it use
    // names of their own, or write the same name anew in each row.
    QTemporaryDir dir;
};

// Builds from the bottom up: the event pass needs the clock, the unit needs line, clock and pass,
// and the window takes all but the unit. The window and the unit must get the same clock and pass,
// or the answers would be due in a time the window never reaches.
void TestWindowView::init()
{
    reporter = std::make_unique<RecordingBoxes>();
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    unit = std::make_unique<ScriptedUnit>(*line, *clock, *pass);
    // With this reaction each block the window sends is acknowledged, so a plain Read succeeds
    // without a script. Tests with a script of their own set the reaction to nullptr first, so
    // that only the queued answers count.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    window = std::make_unique<frmMain>(*line, *reporter, clock.get(), pass.get());
    window->show();
    // Sizes, fonts and positions are read by many tests right after this, and they are settled
    // only once the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Takes things down in the reverse order of init(). The window goes first because it still refers
// to the line, the boxes, the clock and the pass; the unit follows before the three objects it was
// built on.
void TestWindowView::cleanup()
{
    window.reset();
    unit.reset();
    pass.reset();
    clock.reset();
    line.reset();
    reporter.reset();
}

// Calls the button's handler directly, and the whole exchange runs in virtual time before it
// returns. A successful Read leaves seven records in the trace: ENQ, the command frame and EOT
// sent, an ACK for each, and the verdict. Data that the unit announces afterwards needs
// pass->runUntilIdle().
void TestWindowView::sendRead()
{
    auto *commands = child<QListWidget>(u"lisCommands"_s);
    commands->setCurrentRow(rowOf("Read"));
    window->cmdSendCommand_Click();
}

void TestWindowView::monitorFontFitsBannerAndStartupText()
{
    MonitorBox &box = window->monitorBox();
    // QFontInfo describes the font really drawn with. The font asked for could claim to be
    // fixed-pitch and still be replaced by another one.
    const QFontInfo shown(box.font());
    QVERIFY(shown.fixedPitch());
    // Never below the desktop's fixed-pitch size.
    const int desktop = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).pixelSize();
    QVERIFY2(shown.pixelSize() >= desktop, qPrintable(u"%1 < %2"_s.arg(shown.pixelSize()).arg(desktop)));

    window->menAboutSoftware_Click();
    // A line too long for the box wraps, continuing past its leading blanks.
    const qreal blank = QFontMetricsF(box.font()).horizontalAdvance(QLatin1Char(' '));
    int lines = 0;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        const QList<QTextLine> screenLines = visualLines(box, block);
        for (int i = 1; i < screenLines.size(); ++i) {
            int blanks = 0;
            while (block.text().at(blanks) == QLatin1Char(' '))
                ++blanks;
            const qreal indent = screenLines.at(i).x() - screenLines.at(0).x();
            QVERIFY2(blanks > 0 ? qAbs(indent - (blanks + 2) * blank) < 0.5 : indent == 0,
                     qPrintable(block.text()));
        }
        ++lines;
    }
    QCOMPARE(lines, 1 + 18 + 10); // the start-up text's 18 lines, the empty one, the banner

    // A larger monitor: every line of them whole, the font not smaller.
    const int layoutPixels = shown.pixelSize();
    // With 600 by 300 pixels more, no text line may need a second screen line. The font may stay
    // or grow, but it must not pay for the room by getting smaller.
    window->resize(window->layoutSize() + QSize(600, 300));
    QTRY_VERIFY(QFontInfo(box.font()).pixelSize() >= layoutPixels);
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(visualLines(box, block).size(), 1);
    window->resize(window->layoutSize());
    // Back at the layout's size the font has to return to exactly its first size, so growing
    // leaves nothing behind. The font may change only in a later event, hence the repeated try.
    QTRY_COMPARE(QFontInfo(box.font()).pixelSize(), layoutPixels);
}

void TestWindowView::controlsHoldTheirText_data()
{
    QTest::addColumn<int>("fontPixels"); // 0: the desktop's
    QTest::newRow("desktop font") << 0;
    QTest::newRow("a larger desktop font") << 20;
}

// The row with 20 pixels sets the application's font and builds a second window, which can then be
// compared with the one from init(). Both use the same fake line and clock, but the port stays
// closed, so they do not meet there.
void TestWindowView::controlsHoldTheirText()
{
    QFETCH(int, fontPixels);
    const QFont desktop = QApplication::font();
    // A failed check returns from the method at once, so the font is put back by a destructor and
    // not by a last statement. Otherwise one failure would leave the large font to every test
    // after it. The larger window, declared later, is destroyed before the font changes back.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{desktop};
    std::unique_ptr<frmMain> larger;
    frmMain *shown = window.get();
    if (fontPixels > 0) {
        QFont font = desktop;
        font.setPixelSize(fontPixels);
        QApplication::setFont(font);
        larger = std::make_unique<frmMain>(*line, *reporter, clock.get(), pass.get());
        larger->show();
        QVERIFY(QTest::qWaitForWindowExposed(larger.get()));
        shown = larger.get();
        // The whole window in proportion, larger.
        QVERIFY(shown->layoutScale() > window->layoutScale());
        QVERIFY(shown->size().width() > window->size().width());
        QVERIFY(shown->size().height() > window->size().height());
    }
    const QFontMetrics metrics(shown->font());
    for (auto *button : shown->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || qobject_cast<QToolButton *>(button))
            continue;
        QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->objectName()));
        // The & marks the access key and takes no room of its own, so it is left out of the
        // measurement: "&Send" needs only the width of "Send". text() returns a copy, and remove()
        // leaves the button alone.
        QVERIFY2(button->width() >= metrics.horizontalAdvance(button->text().remove(QLatin1Char('&'))),
                 qPrintable(button->objectName()));
    }
    for (const char *name : {"txtParameter"}) {
        auto *box = shown->findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY(box->height() >= box->sizeHint().height());
    }
    // Labels whole and clear of the boxes below them.
    for (const char *name : {"Label2", "Label4", "Label3"}) {
        auto *label = shown->findChild<QLabel *>(QLatin1String(name));
        QCOMPARE(label->size(), label->sizeHint());
    }
    auto *label4 = shown->findChild<QLabel *>(u"Label4"_s);
    // bottom() is the last row inside the rectangle, top + height - 1. A label at 0 with a height
    // of 10 ends at 9, so a box starting at 10 touches it and still passes.
    QVERIFY(label4->geometry().bottom() < shown->findChild<QWidget *>(u"txtParameter"_s)->geometry().top());
    auto *label3 = shown->findChild<QLabel *>(u"Label3"_s);
    QVERIFY(label3->geometry().bottom() < shown->findChild<QWidget *>(u"txtWriteData"_s)->geometry().top());
    // The message and status lines hold two lines of text.
    for (const char *name : {"labMessage", "labCommStatus"}) {
        auto *line = shown->findChild<QLabel *>(QLatin1String(name));
        // contentsRect() leaves out the frame and margins, so this is the height the text can
        // really use.
        QVERIFY2(line->contentsRect().height() >= 2 * metrics.lineSpacing(), name);
    }
}

void TestWindowView::hexColumnsLineUp_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::newRow("plain") << false;
    QTest::newRow("with timestamps") << true;
}

// Puts one record straight into the monitor's log, without port or exchange. The 200 bytes 00 to
// C7 make a block long enough to wrap several times at the layout's size.
void TestWindowView::hexColumnsLineUp()
{
    QFETCH(bool, timestamps);
    window->setViewOptions({timestamps, false});
    QByteArray block;
    for (int i = 0; i < 200; ++i)
        block.append(char(i));
    LineEvent event;
    event.kind = LineEvent::Kind::Received;
    event.bytes = block;
    window->monitorLog().showTraceRecord(RecordOfEvent(event, FramingSettings(), window->monitorLog().blockClock()));

    MonitorBox &box = window->monitorBox();
    const QTextBlock last = box.document()->lastBlock();
    const QList<QTextLine> lines = visualLines(box, last);
    // Three lines are the least that give a full line between the first, which carries the prefix,
    // and the last, which may be short.
    QVERIFY(lines.size() >= 3);
    // "RD:" takes 3 characters, and a timestamp takes 21 before it: 12 for the time of day, a
    // blank, 7 for the gap and another blank. Both sums, 3 and 24, are multiples of 3, which the
    // check of the line starts relies on.
    const int prefix = timestamps ? 21 + 3 : 3;
    QVERIFY(last.text().mid(prefix).startsWith(u"00 01 02"_s));
    // Every screen line after the first starts with a whole pair, in the
    // column of the pairs above it, and holds as many pairs as the others.
    for (int i = 1; i < lines.size(); ++i) {
        // A pair and its blank take 3 characters and the prefix is a multiple of 3, so a whole
        // pair always starts at a multiple of 3 in the block's text. A remainder would mean that a
        // pair was split between two lines.
        QCOMPARE(lines.at(i).textStart() % 3, 0);
        const QString start = last.text().mid(lines.at(i).textStart(), 3);
        QVERIFY2(QRegularExpression(u"^[0-9A-F]{2}( |$)"_s).match(start).hasMatch(), qPrintable(start));
        if (i + 1 < lines.size())
            QCOMPARE(lines.at(i).textLength(), lines.at(1).textLength());
    }
    QCOMPARE((lines.at(0).textLength() - prefix) % 3, 0);
}

void TestWindowView::valueMenusShowRadioMarks_data()
{
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<int>("entries");
    QTest::newRow("port") << u"menCommNo"_s << 4;
    QTest::newRow("baud") << u"menBaudrateValue"_s << 5;
    QTest::newRow("bits") << u"menBitlengthValue"_s << 2;
    QTest::newRow("parity") << u"menParityValue"_s << 3;
    QTest::newRow("stop") << u"menStopbitValue"_s << 2;
    QTest::newRow("bcc") << u"menBCClengthValue"_s << 2;
}

void TestWindowView::valueMenusShowRadioMarks()
{
    QFETCH(QString, arrayName);
    QFETCH(int, entries);
    // One exclusive group for the array: the menu draws radio marks.
    QActionGroup *group = entry(arrayName, 0)->actionGroup();
    QVERIFY(group);
    QVERIFY(group->isExclusive());
    // The count and the loop below work together: the loop finds an entry left out of the group,
    // the count finds a stranger in it, which would lose its mark whenever a value is chosen.
    QCOMPARE(group->actions().size(), entries);
    for (int i = 0; i < entries; ++i)
        QCOMPARE(entry(arrayName, i)->actionGroup(), group);
}

void TestWindowView::buttonsInsideTheirFrames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QSize>("extra");
    // QSize() is -1 by -1 and so counts as empty, which the test takes as "leave the window at the
    // layout's size".
    QTest::newRow("Send Command") << u"cmdSendCommand"_s << u"Frame1"_s << QSize();
    QTest::newRow("Clear Monitor") << u"cmdClearMonitor"_s << u"Frame2"_s << QSize();
    QTest::newRow("Send Command, grown") << u"cmdSendCommand"_s << u"Frame1"_s << QSize(301, 150);
    QTest::newRow("Clear Monitor, grown") << u"cmdClearMonitor"_s << u"Frame2"_s << QSize(301, 150);
}

void TestWindowView::buttonsInsideTheirFrames()
{
    QFETCH(QString, button);
    QFETCH(QString, frame);
    QFETCH(QSize, extra);
    if (!extra.isEmpty())
        window->resize(window->layoutSize() + extra);
    auto *box = child<CaptionFrame>(frame);
    auto *control = child<QPushButton>(button);
    QVERIFY(box && control);
    // geometry() is given in the parent's coordinates, and the frame's rectangles in the frame's
    // own. They can be compared only because the button is a direct child of the frame.
    QCOMPARE(control->parentWidget(), box);
    // Inside the border with a pixel to spare, clear of the caption.
    const QRect inside = box->borderRect().adjusted(1, 1, -1, -1);
    QVERIFY2(inside.contains(control->geometry()),
             qPrintable(u"%1 in %2"_s.arg(QVariant(control->geometry()).toString(), QVariant(inside).toString())));
    QVERIFY(!box->captionRect().intersects(control->geometry()));
}

void TestWindowView::longLinesAreShortenedWithTooltip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");
    const QString path = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s;
    QTest::newRow("message, fits") << u"labMessage"_s << u"Status : Read response"_s << false;
    QTest::newRow("message, a long device path")
        << u"labMessage"_s
        << u"Comm port setting error : The port %1 could not be opened: Permission denied (add yourself to the dialout group)"_s.arg(path)
        << true;
    QTest::newRow("status, a long device path") << u"labCommStatus"_s
                                                << u"Comm port status : open %1 at 9600,e,7,1"_s.arg(path) << true;
}

// Sets the text by the window's own methods and then compares what the label keeps with what it
// draws. text() must stay whole for every reader of the line; only shownText() may be cut, and the
// tool tip is there just when it is.
void TestWindowView::longLinesAreShortenedWithTooltip()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, shortened);
    if (name == u"labMessage"_s)
        window->setMessageLine(text);
    else
        window->setCommStatus(text);
    auto *label = child<ElidedLabel>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text); // the whole text, as set
    QCOMPARE(label->isElided(), shortened);
    if (!shortened) {
        QCOMPARE(label->shownText(), text);
        QVERIFY(label->toolTip().isEmpty());
        return;
    }
    QCOMPARE(label->toolTip(), text);
    const QString shown = label->shownText();
    // U+2026 is the single ellipsis character that stands for the part left out. With the start
    // and the end required below, the cut has to be somewhere in the middle, which keeps the end
    // of a message readable.
    QVERIFY(shown.contains(QChar(0x2026)));
    // The start and the end both in view.
    QVERIFY2(shown.startsWith(text.left(10)), qPrintable(shown));
    QVERIFY2(shown.endsWith(text.right(5)), qPrintable(shown));
    // Every line of it fits the label.
    const QFontMetrics metrics(label->font());
    for (const QString &part : shown.split(QLatin1Char('\n')))
        QVERIFY(metrics.horizontalAdvance(part) <= label->contentsRect().width());
    // The number of lines is one more than the line breaks. The division is whole: a height of 33
    // with a line spacing of 16 leaves room for 2 lines.
    QVERIFY(shown.count(QLatin1Char('\n')) + 1 <= label->contentsRect().height() / metrics.lineSpacing());

    // A wider window shows more of it.
    window->resize(window->layoutSize() + QSize(1000, 0));
    // A label that got wide enough may show everything, and then its length proves nothing;
    // otherwise it must show more characters than before.
    QVERIFY(!label->isElided() || label->shownText().size() > shown.size());
}

void TestWindowView::windowGrowsAndNeverShrinks()
{
    const qreal scale = window->layoutScale();
    // Turns the layout's twips into pixels, 15 to a pixel at scale 1. It rounds the edges and
    // takes the width as their difference, so neighbours stay joined at any scale. At scale 1,
    // at(240, 720, 3495, 2400) gives x 16, y 48, width 249 - 16 = 233 and height 208 - 48 = 160.
    auto at = [scale](int left, int top, int width, int height) {
        const auto px = [scale](int twips) { return qRound(twips * scale / 15); };
        return QRect(px(left), px(top), px(left + width) - px(left), px(top + height) - px(top));
    };
    const QSize layout = window->layoutSize();
    window->resize(layout + QSize(300, 200));
    // The size of the whole client: 9525 by 6390 twips are 635 by 426 pixels at scale 1, so 935 by
    // 626 are expected after the growth. Waiting for it here means the children below are already
    // placed.
    QTRY_COMPARE(window->centralWidget()->size(), at(0, 0, 9525, 6390).size() + QSize(300, 200));
    // The monitor's frame takes the width; in the command frame the list and
    // the write-data box share the height; the lines at the foot share the width.
    // By the table, with the width shared again so that the monitor holds its start-up text.
    const MonitorRoom room = window->monitorRoom();
    // Applies the same sharing of width as the window does to a rectangle of the table. The growth
    // is added after that, in the table below.
    auto placed = [&](const QString &name, int left, int top, int width, int height) {
        return PlacedWithRoom(name, at(left, top, width, height), room);
    };
    const QList<QPair<QString, QRect>> expected = {
        {u"cmdSendCommand"_s, placed(u"cmdSendCommand"_s, 1920, 240, 1815, 375)},
        {u"lisCommands"_s, placed(u"lisCommands"_s, 240, 720, 3495, 2400).adjusted(0, 0, 0, 100)},
        {u"txtParameter"_s, placed(u"txtParameter"_s, 240, 3600, 3495, 270).translated(0, 100)},
        {u"txtWriteData"_s, placed(u"txtWriteData"_s, 240, 4200, 3495, 975).translated(0, 100).adjusted(0, 0, 0, 100)},
        {u"cmdClearMonitor"_s, placed(u"cmdClearMonitor"_s, 3000, 240, 1575, 375).translated(300, 0)},
        {u"txtMonitor"_s, placed(u"txtMonitor"_s, 240, 720, 4335, 4455).adjusted(0, 0, 300, 200)},
        {u"labMessage"_s, placed(u"labMessage"_s, 240, 5640, 6375, 495).translated(0, 200).adjusted(0, 0, 150, 0)},
        {u"labCommStatus"_s,
         placed(u"labCommStatus"_s, 6840, 5640, 2415, 495).translated(150, 200).adjusted(0, 0, 150, 0)},
    };
    for (const auto &[name, rect] : expected)
        QVERIFY2(child<QWidget>(name)->geometry() == rect,
                 qPrintable(u"%1: %2"_s.arg(name, QVariant(child<QWidget>(name)->geometry()).toString())));
    // Only the place of the label is checked, since its size comes from its text and not from the
    // table; hence the zero width and height.
    QCOMPARE(child<QLabel>(u"Label4"_s)->pos(), at(240, 3360, 0, 0).topLeft() + QPoint(0, 100));
    QCOMPARE(child<QWidget>(u"Frame1"_s)->size(), placed(u"Frame1"_s, 240, 0, 3975, 5415).size() + QSize(0, 200));
    QCOMPARE(child<QWidget>(u"Frame2"_s)->size(), placed(u"Frame2"_s, 4440, 0, 4815, 5415).size() + QSize(300, 200));

    // The bar between the frames gives the commands room: list and boxes widen.
    auto *splitter = child<QSplitter>(u"splitFrames"_s);
    QVERIFY(splitter);
    const QList<int> sizes = splitter->sizes();
    // The two sizes must keep their sum, or the splitter would spread the difference itself. 120
    // pixels go to the commands, so of its 300 the monitor keeps 180.
    splitter->setSizes({sizes.at(0) + 120, sizes.at(1) - 120});
    QTRY_COMPARE(child<QWidget>(u"lisCommands"_s)->width(), placed(u"lisCommands"_s, 240, 720, 3495, 2400).width() + 120);
    QCOMPARE(child<QWidget>(u"txtWriteData"_s)->width(), placed(u"txtWriteData"_s, 240, 4200, 3495, 975).width() + 120);
    QCOMPARE(child<QWidget>(u"txtMonitor"_s)->width(), placed(u"txtMonitor"_s, 240, 720, 4335, 4455).width() + 180);
    // The monitor's frame never gets narrower than the layout's.
    splitter->setSizes({sizes.at(0) + 1000, sizes.at(1) - 1000});
    // 1000 pixels are more than the monitor's frame can give. The splitter must stop at the
    // frame's least width and not follow the sizes asked for.
    QVERIFY(child<QWidget>(u"Frame2"_s)->width() >= placed(u"Frame2"_s, 4440, 0, 4815, 5415).width());

    // Back to the layout's size, and no smaller.
    window->resize(layout);
    QTRY_COMPARE(child<QWidget>(u"txtMonitor"_s)->geometry(), placed(u"txtMonitor"_s, 240, 720, 4335, 4455));
    window->resize(200, 150);
    // A resize below the minimum size is brought up to it, so the request for 200 by 150 ends at
    // the layout's size.
    QCOMPARE(window->size(), layout);
    QCOMPARE(window->minimumSize(), layout);
}

// Follows a View option both ways. A menu click changes the window's options, the monitor log's
// options and sends one signal; options set by a call change the check marks but send nothing, so
// whoever stores the choice on the signal is not called back by his own setting.
void TestWindowView::viewOptionsOffAtStartAndFollowTheMenu()
{
    auto *timestamps = child<QAction>(u"menTimestamps"_s);
    auto *explain = child<QAction>(u"menExplain"_s);
    QVERIFY(timestamps && explain);
    QVERIFY(timestamps->isCheckable() && explain->isCheckable());
    QVERIFY(!timestamps->isChecked() && !explain->isChecked());
    QCOMPARE(window->viewOptions().timestamps, false);
    QCOMPARE(window->viewOptions().explain, false);

    QSignalSpy changed(window.get(), &frmMain::viewOptionsChanged);
    explain->trigger();
    QCOMPARE(changed.size(), 1);
    QVERIFY(window->viewOptions().explain && !window->viewOptions().timestamps);
    QVERIFY(window->monitorLog().viewOptions().explain);
    timestamps->trigger();
    QCOMPARE(changed.size(), 2);
    // The signal carries the complete set of options and not only the one changed: after the
    // second click both are on.
    const auto last = changed.last().first().value<MonitorViewOptions>();
    QVERIFY(last.timestamps && last.explain);

    // Set from outside (the remembered choice): the marks follow, no signal.
    window->setViewOptions({false, true});
    QVERIFY(!timestamps->isChecked() && explain->isChecked());
    QCOMPARE(changed.size(), 2);
}

void TestWindowView::explainAndTimestampsInTheWindow()
{
    child<QAction>(u"menExplain"_s)->trigger();
    child<QAction>(u"menTimestamps"_s)->trigger();
    openPort();
    // With Explain on, opening the port writes a note of its own. Clearing after it leaves just
    // the exchange, so the line numbers below hold.
    window->cmdClearMonitor_Click();
    sendRead();

    QList<QByteArray> lines = monitorLines();
    for (QByteArray &l : lines)
        l.replace('\r', "");
    // One empty piece before the first line, six blocks with a note under each, and the message
    // line: 14 in all.
    QCOMPARE(lines.size(), 1 + 6 * 2 + 1);
    // The stamp is 12 characters of time, a blank, 7 characters of gap and a blank. That makes the
    // 21 characters cut off below before the block is compared. For the first block the gap is all
    // blanks, which the character class allows.
    const QRegularExpression stamp(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d [ +0-9.]{7} (SD|RD):"_s);
    const QList<QByteArray> blocks = {"SD:05", "RD:06", "SD:02 43 52 43 03 51", "RD:06", "SD:04", "RD:06"};
    const QList<QByteArray> notes = {"   <ENQ> attempt 1 of 3", "   <ACK> accepted",
                                     "   <STX> \"CRC\" Read <ETX> BCC 51 good", "   <ACK> accepted",
                                     "   <EOT> end of the command", "   <ACK> accepted"};
    for (int i = 0; i < 6; ++i) {
        const QByteArray &blockLine = lines.at(1 + 2 * i);
        QVERIFY2(stamp.match(QString::fromLatin1(blockLine)).hasMatch(), blockLine.constData());
        QCOMPARE(blockLine.mid(21), blocks.at(i));
        QCOMPARE(lines.at(2 + 2 * i), notes.at(i));
    }
    QCOMPARE(lines.last(), QByteArray("   message line: Status : Command and response OK"));
}

void TestWindowView::countersFromTheLineResetWhenThePortOpens()
{
    openPort();
    sendRead();
    const LinkCounters &counters = window->counters();
    QCOMPARE(counters.blocksSent, 3);
    // ENQ, the command frame of six bytes (02 43 52 43 03 51) and EOT. In return came three single
    // ACKs, hence 3 B received.
    QCOMPARE(counters.bytesSent, 1 + 6 + 1);
    QCOMPARE(counters.blocksReceived, 3);
    QCOMPARE(counters.attempts, 1);
    auto field = [this](const char *name) { return child<QLabel>(QLatin1String(name)); };
    QCOMPARE(field("labCountSent")->text(), u"SD 3 / 8 B"_s);
    QCOMPARE(field("labCountReceived")->text(), u"RD 3 / 3 B"_s);
    QCOMPARE(field("labCountAttempts")->text(), u"attempts 1"_s);

    // A NAK and then silence: a second attempt, a timeout.
    unit->reaction = nullptr;
    // The first ENQ gets the NAK; the empty answer is silence to the second, which ends in the
    // timeout. The Read therefore adds two attempts to the one before and two blocks to the three
    // before, which is why 5 blocks are expected after closing.
    unit->answer(QList<QByteArray>{"\x15", ""});
    sendRead();
    QCOMPARE(window->counters().naksReceived, 1);
    QCOMPARE(window->counters().timeouts, 1);
    QCOMPARE(window->counters().attempts, 3);
    QCOMPARE(field("labCountNak")->text(), u"NAK 1 / 0"_s);
    QCOMPARE(field("labCountTimeouts")->text(), u"timeouts 1"_s);

    window->menPortClose_Click();
    QCOMPARE(window->counters().blocksSent, 5); // closing keeps them
    openPort();
    // The counts belong to one opening of the port: they can still be read after closing, and
    // opening starts them from zero, fields included.
    QCOMPARE(window->counters().blocksSent, 0);
    QCOMPARE(window->counters().timeouts, 0);
    QCOMPARE(field("labCountSent")->text(), u"SD 0 / 0 B"_s);
    QCOMPARE(field("labCountTimeouts")->text(), u"timeouts 0"_s);
}

void TestWindowView::linesKeepTheirNamesAndAnnounceTheirText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("initial");
    QTest::newRow("message line") << u"labMessage"_s << u"Message"_s
                                  << u"Message : Please open communication port on pull down menu."_s;
    QTest::newRow("port status line") << u"labCommStatus"_s << u"Comm port status"_s
                                      << u"Comm port status : closed"_s;
}

void TestWindowView::linesKeepTheirNamesAndAnnounceTheirText()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(QString, initial);
    // This label hides the fake serial control of the same name for the rest of the method.
    auto *line = child<QLabel>(name);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(line);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QCOMPARE(accessible->text(QAccessible::Description), initial);

    // The name stays; the text, as description, changes (and its change is
    // announced, which only an assistive technology's bridge can see).
    const QString text = u"Status : Command and response OK"_s;
    if (name == u"labMessage"_s)
        window->setMessageLine(text);
    else
        window->setCommStatus(text);
    QCOMPARE(line->text(), text);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QCOMPARE(accessible->text(QAccessible::Description), text);
}

void TestWindowView::countersAreFieldsThatMessagesLeaveInView()
{
    const QStringList names = {u"labCountSent"_s, u"labCountReceived"_s, u"labCountAttempts"_s, u"labCountNak"_s,
                               u"labCountCan"_s, u"labCountBcc"_s, u"labCountTimeouts"_s};
    QStatusBar *bar = window->statusBar();
    QVERIFY(!bar->accessibleName().isEmpty());
    QSet<QString> accessibleNames;
    for (const QString &name : names) {
        auto *shown = child<QLabel>(name);
        QVERIFY2(shown && shown->isVisible(), qPrintable(name));
        QVERIFY2(!shown->toolTip().isEmpty(), qPrintable(name));
        QVERIFY(!shown->accessibleName().isEmpty());
        accessibleNames << shown->accessibleName();
        QVERIFY(bar->rect().contains(QRect(shown->mapTo(bar, QPoint()), shown->size())));
    }
    // A set drops equal entries, so the sizes agree only if every field has an accessible name of
    // its own. Two fields with the same name could not be told apart by ear.
    QCOMPARE(accessibleNames.size(), names.size());
    // A passing message shows beside them, and hides none of them.
    bar->showMessage(u"Trace saved to /tmp/cardtool-trace.txt (7 records)"_s, 5000);
    // A status bar hides its ordinary widgets while a passing message shows, but not its permanent
    // ones. The events are worked off first so that such a hiding would have happened before the
    // fields are checked.
    QCoreApplication::processEvents();
    for (const QString &name : names)
        QVERIFY2(child<QLabel>(name)->isVisible(), qPrintable(name));
    QCOMPARE(bar->currentMessage(), u"Trace saved to /tmp/cardtool-trace.txt (7 records)"_s);
}

// Ten Reads overfill a monitor of 16 lines, while the trace must hold all 70 records. The copy
// taken before the clear shows that emptying the monitor takes nothing from the trace either.
void TestWindowView::traceKeepsWhatTheMonitorDrops()
{
    openPort();
    window->monitorLog().setMaximumLines(16);
    for (int i = 0; i < 10; ++i)
        sendRead();
    // Six blocks and a verdict an exchange; the monitor keeps the latest lines only.
    QCOMPARE(window->trace().size(), 10 * 7);
    QVERIFY(window->monitorBox().text().startsWith("   <"));
    QVERIFY(monitorLines().size() <= 16);
    const QList<TraceRecord> before = window->trace().records();
    window->cmdClearMonitor_Click();
    QCOMPARE(window->monitorBox().text(), QByteArray());
    QCOMPARE(window->trace().records(), before);
    QCOMPARE(before.first().bytes, QByteArray("\x05"));
    // Explain is off here, and the record has its note all the same: notes belong to the record,
    // and the option only decides whether they are shown.
    QCOMPARE(before.first().note, QByteArray("<ENQ> attempt 1 of 3"));
    QCOMPARE(before.at(6).direction, TraceRecord::Direction::Verdict);
    QCOMPARE(before.at(6).note, QByteArray("message line: Status : Command and response OK"));
}

// The suffix alone picks the format, and its case does not matter: .jsonl and .JSON give JSON
// Lines, while .txt and a bare name give text.
void TestWindowView::saveTrace_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("jsonLines");
    QTest::newRow("text") << u"trace.txt"_s << false;
    QTest::newRow("JSON Lines") << u"trace.jsonl"_s << true;
    QTest::newRow("JSON Lines, .json") << u"trace.JSON"_s << true;
    QTest::newRow("no suffix: text") << u"trace"_s << false;
}

void TestWindowView::saveTrace()
{
    QFETCH(QString, fileName);
    QFETCH(bool, jsonLines);
    openPort();
    sendRead();
    const QString path = dir.filePath(fileName);
    QString error;
    QVERIFY2(window->saveTrace(path, &error), qPrintable(error));
    if (jsonLines) {
        const TraceReadResult read = ReadTraceFile(path);
        QCOMPARE(read.error, QString());
        // The whole way out and back: what is read from the file must equal the trace in memory,
        // record for record.
        QCOMPARE(read.records, window->trace().records());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Each block line after its time of day (12 characters and a blank, not
        // known in advance): the gap since the block before, the block, its note.
        QList<QByteArray> lines = text.split('\n');
        // The file ends with a line break, so the split leaves one empty piece at the end. It has
        // to be taken off before the loop, which expects a time of day on every line that is not
        // indented.
        QCOMPARE(lines.takeLast(), QByteArray());
        const QRegularExpression timeOfDay(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "_s);
        for (QByteArray &line : lines) {
            if (line.startsWith("   "))
                continue;
            QVERIFY2(timeOfDay.match(QString::fromLatin1(line)).hasMatch(), line.constData());
            line = line.mid(13);
        }
        // The first block has nothing before it, so its gap stays blank. Each ACK comes 0.085 s
        // after the block it answers, and the window's next block follows at +0.000, because
        // virtual time stands still while it works.
        QCOMPARE(lines, (QList<QByteArray>{
                            "        SD:05",
                            "   <ENQ> attempt 1 of 3",
                            " +0.085 RD:06",
                            "   <ACK> accepted",
                            " +0.000 SD:02 43 52 43 03 51",
                            "   <STX> \"CRC\" Read <ETX> BCC 51 good",
                            " +0.085 RD:06",
                            "   <ACK> accepted",
                            " +0.000 SD:04",
                            "   <EOT> end of the command",
                            " +0.085 RD:06",
                            "   <ACK> accepted",
                            "   message line: Status : Command and response OK",
                        }));
    }
    QVERIFY(!window->saveTrace(dir.filePath(u"missing/folder/trace.txt"_s), &error));
    QVERIFY2(error.startsWith(u"cannot write the trace to "_s), qPrintable(error));
}

void TestWindowView::saveTraceAsksAboutTheFileItWrites_data()
{
    QTest::addColumn<QString>("type");     // chosen in the dialog
    QTest::addColumn<QString>("typed");    // the name typed
    QTest::addColumn<QString>("there");    // a file there before (empty: none)
    QTest::addColumn<bool>("replace");     // the answer to the question
    QTest::addColumn<QString>("written");  // the file saved (empty: none)
    QTest::addColumn<bool>("jsonLines");

    const QString json = u"JSON Lines (*.jsonl)"_s;
    const QString text = u"Text (*.txt)"_s;
    QTest::newRow("JSON Lines: name.jsonl there, kept") << json << u"name"_s << u"name.jsonl"_s << false << QString()
                                                        << true;
    QTest::newRow("JSON Lines: name.jsonl there, replaced")
        << json << u"name"_s << u"name.jsonl"_s << true << u"name.jsonl"_s << true;
    QTest::newRow("text: name.txt there, kept") << text << u"name"_s << u"name.txt"_s << false << QString() << false;
    QTest::newRow("JSON Lines: nothing there") << json << u"name"_s << QString() << false << u"name.jsonl"_s << true;
    // The type chosen says .jsonl, but a name typed with a suffix is left alone. The question is
    // therefore about name.txt, and with No as the answer nothing is written.
    QTest::newRow("a suffix typed stays") << json << u"name.txt"_s << u"name.txt"_s << false << QString() << false;
}

void TestWindowView::saveTraceAsksAboutTheFileItWrites()
{
    // The question before a file is replaced is about the file that will be
    // written: the type's suffix is added to a bare name before it is asked.
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, there);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    QFETCH(bool, jsonLines);
    openPort();
    sendRead();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A text no trace would contain, so the checks can tell a file left alone from one that was
    // replaced.
    const QByteArray yesterday = "yesterday's trace\n";
    if (!there.isEmpty()) {
        QFile file(folder.filePath(there));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(yesterday) == yesterday.size() && file.flush());
    }

    // Must stand before the trigger below, which returns only when the dialog has closed; by the
    // next line everything the operator did is over.
    SaveDialogOperator operatorAtTheDialog(folder.path(), type, typed, replace);
    child<QAction>(u"menSaveTrace"_s)->trigger();
    QVERIFY(operatorAtTheDialog.sawDialog());
    QVERIFY(!operatorAtTheDialog.gaveUp());
    QVERIFY2(reporter->boxes.isEmpty(), qPrintable(reporter->boxes.value(0).text));

    // Only the file asked about (or a new one) is written; nothing else appears.
    QStringList expected;
    if (!there.isEmpty())
        expected << there;
    if (!written.isEmpty() && !expected.contains(written))
        expected << written;
    expected.sort();
    // The list includes hidden files, so a temporary file left behind would show up as well.
    // entryList() sorts by name, hence the sort of the expected names.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    if (!there.isEmpty() && there != written) {
        QFile file(folder.filePath(there));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), yesterday);
    }
    if (there.isEmpty()) {
        QCOMPARE(operatorAtTheDialog.questions(), QStringList());
    } else {
        // Exactly one question, and it names the file with its suffix: for "name" typed with the
        // type JSON Lines it must speak of name.jsonl.
        QCOMPARE(operatorAtTheDialog.questions().size(), 1);
        QVERIFY2(operatorAtTheDialog.questions().at(0).startsWith(there + u" already exists."_s),
                 qPrintable(operatorAtTheDialog.questions().at(0)));
    }
    if (!written.isEmpty()) {
        QFile file(folder.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved != yesterday);
        if (jsonLines) {
            const TraceReadResult read = ReadTraceFile(folder.filePath(written));
            QCOMPARE(read.error, QString());
            QCOMPARE(read.records, window->trace().records());
        } else {
            QVERIFY2(saved.contains("SD:05"), saved.constData());
        }
    }
}

void TestWindowView::traceFileGetsEachRecordAsItHappens()
{
    const QString path = dir.filePath(u"live.jsonl"_s);
    TraceFileWriter writer;
    QVERIFY(writer.open(path));
    // Set before the port opens and the first block is sent, since the header checked below
    // describes the line as it was for that block.
    window->setTraceWriter(&writer);
    openPort();
    // Each record is on disk as soon as its event is over: a block sent is
    // there before it goes to the line.
    int events = 0;
    bool inStep = true;
    // Reads the file back inside each event: after the third event it must hold three records. One
    // miss turns inStep false for good, so a file that only catches up later still fails.
    connect(&window->engine(), &Engine::lineEvent, this, [&] {
        ++events;
        inStep = inStep && ReadTraceFile(path).records.size() == events;
    });
    sendRead();
    QCOMPARE(events, 7);
    QVERIFY(inStep);
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.records, window->trace().records());
    QCOMPARE(read.records.size(), 7);
    // The header says how the line was set for the session's first block.
    QVERIFY(read.hasHeader);
    QVERIFY(read.header.line);
    QCOMPARE(read.header.line->text(), "9600,e,7,1"_ba);
    QCOMPARE(read.header.bccMode, 1);
    // The writer is a local and ends with this method, but the window lives until cleanup(). It
    // must let go of the writer first, or it would keep a pointer to an object that is gone.
    window->setTraceWriter(nullptr);
}

void TestWindowView::savedTraceShownAgain()
{
    openPort();
    sendRead();
    const QList<TraceRecord> records = window->trace().records();
    // The viewer gets the records and the reading error ready-made, so the path is only a name to
    // show and no such file is needed.
    TraceViewer viewer(u"/tmp/session.jsonl"_s, records, u"/tmp/session.jsonl:8: not JSON: unterminated object"_s);
    viewer.show();
    QVERIFY(viewer.monitorBox().isReadOnly());
    // The lines as the live monitor wrote them, with the options off.
    QByteArray live = window->monitorBox().text();
    // The live monitor also holds the start-up text. The comparison begins at the CR LF before the
    // first block, where the viewer's text begins too.
    live = live.mid(live.indexOf("\r\nSD:05"));
    QCOMPARE(viewer.monitorBox().text(), live);
    auto *summary = viewer.findChild<QLabel *>(u"labTrace"_s);
    QVERIFY(summary);
    QVERIFY2(summary->text().contains(u"7 records"_s), qPrintable(summary->text()));
    QVERIFY(summary->text().contains(u":8: not JSON: unterminated object"_s));

    // Explain shows the records' notes, Timestamps their times.
    QSignalSpy changed(&viewer, &TraceViewer::viewOptionsChanged);
    viewer.findChild<QAction *>(u"menExplain"_s)->trigger();
    QCOMPARE(changed.size(), 1);
    const QList<QByteArray> lines = viewer.monitorBox().text().split('\n');
    QVERIFY(lines.contains(QByteArray("   <ENQ> attempt 1 of 3\r")));
    QCOMPARE(lines.last(), QByteArray("   message line: Status : Command and response OK"));
    viewer.setViewOptions({true, false});
    QVERIFY(viewer.findChild<QAction *>(u"menTimestamps"_s)->isChecked());
    // Piece 0 is what stands before the first CR LF, so the first block is piece 1. Between its
    // time and SD: lie nine blanks: the seven of an empty gap and one on either side.
    QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}         SD:05\r$"_s)
                .match(QString::fromLatin1(viewer.monitorBox().text().split('\n').at(1)))
                .hasMatch());
}

void TestWindowView::stepMarkersShownAsLinesOfTheirOwn_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("explain");
    QTest::newRow("options off") << false << false;
    QTest::newRow("timestamps") << true << false;
    QTest::newRow("explain") << false << true;
}

// Compares two viewers: one with the bare blocks, one with the same blocks between a start and an
// end marker. Taking the first one's text as the expected middle tests the markers under each
// option without writing out any times.
void TestWindowView::stepMarkersShownAsLinesOfTheirOwn()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, explain);
    openPort();
    sendRead();
    const QList<TraceRecord> blocks = window->trace().records();
    // A run's trace of the same blocks: the step's markers around them.
    auto marker = [](qint64 timeMs, StepMarker::Phase phase) {
        StepMarker step;
        step.phase = phase;
        step.title = u"1 Read (1/3)"_s;
        step.ordinal = 1;
        // Only the end of a step has a result, an outcome and problems; the marker for the start
        // is left with title and number.
        if (phase == StepMarker::Phase::End) {
            step.result = u"fail"_s;
            step.outcome = u"ok"_s;
            step.missed = u"response"_s;
            step.problems = QStringList{u"expected response DA, got DR"_s};
        }
        TraceRecord record;
        record.timeMs = timeMs;
        record.direction = TraceRecord::Direction::Step;
        record.step = std::make_shared<const StepMarker>(step);
        return record;
    };
    // The end marker lies 5000 ms after the last block, and the start marker comes before the
    // first. Neither may count for the gaps: the first block still has a blank one.
    const QList<TraceRecord> marked = QList<TraceRecord>{marker(blocks.first().timeMs, StepMarker::Phase::Start)}
                                      + blocks + QList<TraceRecord>{marker(blocks.last().timeMs + 5000, StepMarker::Phase::End)};
    TraceViewer plain(u"/tmp/blocks.jsonl"_s, blocks, QString());
    plain.setViewOptions({timestamps, explain});
    TraceViewer viewer(u"/tmp/run.jsonl"_s, marked, QString());
    viewer.setViewOptions({timestamps, explain});

    // Each marker a line of its own, before and after the step's blocks,
    // which read as they do without them: the same times and gaps.
    const QByteArray startLine = "\r\n---- step 1 Read (1/3) started ----";
    QByteArray endLines = "\r\n---- step 1 Read (1/3) ended: fail (ok) ----";
    if (explain)
        endLines += "\r\n   expected response DA, got DR";
    // The marker lines have no time of their own even with timestamps on. Explain adds one more
    // line, with the problem of the failed step.
    QCOMPARE(viewer.monitorBox().text(), startLine + plain.monitorBox().text() + endLines);
}

void TestWindowView::shortcutsAndAccessKeys()
{
    // Shortcuts and keyboard focus work only in the active window; without this the keys below
    // would go nowhere.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    openPort();
    auto *commands = child<QListWidget>(u"lisCommands"_s);
    commands->setCurrentRow(rowOf("Read"));
    commands->setFocus();
    // F5 and Ctrl+Return send the selected command, from any control.
    QTest::keyClick(window.get(), Qt::Key_F5);
    QCOMPARE(window->trace().size(), 7);
    child<QPlainTextEdit>(u"txtWriteData"_s)->setFocus();
    QTest::keyClick(child<QPlainTextEdit>(u"txtWriteData"_s), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(window->trace().size(), 14);
    // The key went to the text box itself, where Return would normally add a line. The unchanged
    // text shows that it was taken as the shortcut and not typed.
    QCOMPARE(child<QPlainTextEdit>(u"txtWriteData"_s)->toPlainText(), u"First data\nSecond data\nThird data\n"_s);
    // Ctrl+L empties the monitor.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(window->monitorBox().text(), QByteArray());
    // Ctrl+F opens the find bar, its field at hand.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window->monitorBox().findBar()->isVisible());
    QVERIFY(window->monitorBox().findBar()->field()->hasFocus());
    QCOMPARE(child<QAction>(u"menSaveTrace"_s)->shortcut(), QKeySequence(QKeySequence::Save));

    // The field labels' access keys reach their boxes.
    const QList<QPair<QString, QString>> buddies = {
        {u"Label2"_s, u"lisCommands"_s}, {u"Label4"_s, u"txtParameter"_s}, {u"Label3"_s, u"txtWriteData"_s}};
    for (const auto &[label, box] : buddies) {
        auto *shown = child<QLabel>(label);
        QCOMPARE(shown->buddy(), child<QWidget>(box));
        // Takes the access key from the & in the label's text, so a new letter needs no change
        // here. A label without one gives an empty sequence, which the next check reports.
        const QKeySequence mnemonic = QKeySequence::mnemonic(shown->text());
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(label));
        // Moves the focus away first, so that the box can have it afterwards only through the
        // access key.
        child<QWidget>(u"cmdSendCommand"_s)->setFocus();
        QTest::keySequence(window.get(), mnemonic);
        QVERIFY2(child<QWidget>(box)->hasFocus(), qPrintable(label));
    }
}

void TestWindowView::headerLinesDrawnAsHeaders()
{
    auto *commands = child<QListWidget>(u"lisCommands"_s);
    int headers = 0;
    for (int row = 0; row < commands->count(); ++row) {
        QListWidgetItem *item = commands->item(row);
        const bool header = item->text().startsWith(QLatin1Char('-'));
        QCOMPARE(item->font().bold(), header);
        headers += header ? 1 : 0;
    }
    // Without a single header the loop above would pass without having tested bold text at all.
    QVERIFY(headers > 0);
    QCOMPARE(commands->count(), CatalogueSize); // still in the list, in their places
}

void TestWindowView::filterFromTheViewMenu()
{
    openPort();
    window->cmdClearMonitor_Click();
    child<QAction>(u"menHideHandshake"_s)->trigger();
    sendRead();
    // Of the six blocks only the command frame is left; ENQ, EOT and the ACKs are the handshake.
    // The lone "\r" belongs to the CR LF in front of that line.
    QCOMPARE(monitorLines(), (QList<QByteArray>{"\r", "SD:02 43 52 43 03 51"}));
    // The entry is a switch, so triggering it again shows the handshake once more. Otherwise the
    // next filter would have no ACKs to show.
    child<QAction>(u"menHideHandshake"_s)->trigger();
    child<QAction>(u"menShowReceived"_s)->trigger();
    window->cmdClearMonitor_Click();
    sendRead();
    QCOMPARE(monitorLines(), (QList<QByteArray>{"\r", "RD:06\r", "RD:06\r", "RD:06"}));
    // The trace keeps every block whatever the monitor shows.
    QCOMPARE(window->trace().size(), 14);
    child<QAction>(u"menShowBoth"_s)->trigger();
    window->cmdClearMonitor_Click();
    sendRead();
    QCOMPARE(monitorLines().size(), 7);
}

void TestWindowView::recordTraceAsItHappens()
{
    openPort();
    const QString path = dir.filePath(u"recorded.jsonl"_s);
    QVERIFY(window->recordTrace(path));
    QVERIFY(child<QAction>(u"menRecordTrace"_s)->isChecked());
    int events = 0;
    bool inStep = true;
    connect(&window->engine(), &Engine::lineEvent, this, [&] {
        ++events;
        inStep = inStep && ReadTraceFile(path).records.size() == events;
    });
    sendRead();
    QCOMPARE(events, 7);
    // Has to be checked before the recording stops: the events go on being counted during the next
    // Read, while the file stays as it is.
    QVERIFY(inStep); // each record on disk as its event happens
    window->stopRecordingTrace();
    QVERIFY(!child<QAction>(u"menRecordTrace"_s)->isChecked());
    sendRead();
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    QVERIFY(read.hasHeader);
    QCOMPARE(read.records.size(), 7); // nothing after the stop
    QCOMPARE(read.records, window->trace().records().mid(0, 7));

    // Recording again to the same name, which the file dialog has asked
    // about, starts that file anew.
    QVERIFY(window->recordTrace(path));
    sendRead();
    window->stopRecordingTrace();
    QCOMPARE(reporter->boxes.size(), 0);
    QCOMPARE(ReadTraceFile(path).records.size(), 7);
    // Three Reads of seven records have run by now. The second, records 7 to 13, came while
    // nothing was recorded, so the file begun anew holds those from 14 on.
    QCOMPARE(ReadTraceFile(path).records, window->trace().records().mid(14, 7));

    // Never through a symbolic link: refused, the link's target untouched.
    const QString target = dir.filePath(u"target.txt"_s);
    QFile keep(target);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep me");
    keep.close();
    const QString link = dir.filePath(u"link.jsonl"_s);
    QVERIFY(QFile::link(target, link));
    QVERIFY(!window->recordTrace(link));
    QVERIFY(!child<QAction>(u"menRecordTrace"_s)->isChecked());
    QCOMPARE(reporter->boxes.size(), 1);
    QVERIFY2(reporter->boxes.first().text.contains(u"cannot write the trace to "_s),
             qPrintable(reporter->boxes.first().text));
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("keep me"));
}

void TestWindowView::sendRawBlockExactlyAsTyped()
{
    openPort();
    window->cmdClearMonitor_Click();
    // Forgets what the line has sent so far, so that the comparison below finds the raw block and
    // nothing else.
    line->outputs.clear();
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    // The literal is in pieces because a hex escape takes in every hex digit that follows, and the
    // C of CRC is one. The Q is the byte 51, which is 43, 52, 43 and 03 combined by exclusive or,
    // so this is the same frame a Read sends.
    const QByteArray block("\x02" "CRC\x03" "Q");
    QVERIFY(window->sendRawBlock(block));
    QCOMPARE(child<QLabel>(u"labMessage"_s)->text(), u"Raw block sent: 6 bytes"_s);
    // sendRawBlock() does not wait for an answer. The ACK reaches the monitor only when the
    // pending events are run.
    pass->runUntilIdle(); // the unit's answer, taken by the receive handler
    // No ENQ before it, no EOT after it: the bytes alone.
    QCOMPARE(line->outputs, QList<QByteArray>{block});
    QCOMPARE(monitorLines().at(1), QByteArray("SD:02 43 52 43 03 51\r"));
    QCOMPARE(monitorLines().last(), QByteArray("RD:06"));
    QCOMPARE(window->trace().records().first().bytes, block);

    // Refused while an exchange runs.
    bool sentInExchange = true;
    // The reaction is called while the Read waits for its answer, which is the one moment to try a
    // second sending. The flag starts as true, so the test also fails if the reaction is never
    // called.
    unit->reaction = [&](const QByteArray &) {
        sentInExchange = window->sendRawBlock("\x06");
        return ScriptedUnit::says(ACK);
    };
    sendRead();
    QVERIFY(!sentInExchange);
}

void TestWindowView::portEventsOnTheMonitor()
{
    child<QAction>(u"menExplain"_s)->trigger();
    window->cmdClearMonitor_Click();
    openPort();
    QCOMPARE(monitorLines().last(), QByteArray("   port: Comm port status : opened, Comm 1 : 9600,e,7,1"));
    // A new value with the port open closes the port and opens it again. Both steps get a note:
    // the first is followed by another line and so ends in CR, the second is the last and does
    // not.
    entry(u"menBaudrateValue"_s, 4)->trigger();
    QVERIFY(monitorLines().contains("   port: Comm port status : closed\r"));
    QCOMPARE(monitorLines().last(), QByteArray("   port: Comm port status : opened, Comm 1 : 19200,e,7,1"));
    window->menPortClose_Click();
    QCOMPARE(monitorLines().last(), QByteArray("   port: Comm port status : closed"));
    // With Explain off, nothing of it.
    child<QAction>(u"menExplain"_s)->trigger();
    window->cmdClearMonitor_Click();
    openPort();
    QCOMPARE(window->monitorBox().text(), QByteArray());
}
void TestWindowView::failedStepIsMarked_data()
{
    QTest::addColumn<bool>("explain");
    QTest::newRow("Explain off: the last block") << false;
    QTest::newRow("Explain on: the step's note") << true;
}

void TestWindowView::failedStepIsMarked()
{
    QFETCH(bool, explain);
    window->setViewOptions({false, explain});
    openPort();
    window->cmdClearMonitor_Click();
    sendRead();
    // Collects the text of every marked block in the monitor, so a mark too many fails the test
    // just as a missing one does.
    auto marked = [this] {
        QStringList lines;
        for (QTextBlock b = window->monitorBox().document()->begin(); b.isValid(); b = b.next())
            if (MonitorBox::isMarkedFailed(b))
                lines << b.text();
        return lines;
    };
    QCOMPARE(marked(), QStringList()); // a success marks nothing
    // Refused with NAK three times: the end of the step is marked.
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says("\x15"); };
    sendRead();
    const QStringList lines = marked();
    QCOMPARE(lines.size(), 1);
    // The mark goes to the last line the step has on the monitor. With Explain on that is the
    // message line after the blocks; with it off there is no such line, and the last NAK gets the
    // mark.
    QCOMPARE(lines.first(), explain ? u"   message line: Status : Communication Data Error. Data send overflow. "
                                      "[NAK] Received"_s
                                    : u"RD:15"_s);
}

void TestWindowView::unitStepsExplainedOnce()
{
    // A Read whose data the unit announces: the host's answers to the unit's
    // own blocks get their meaning, the message line its note once.
    child<QAction>(u"menExplain"_s)->trigger();
    openPort();
    window->cmdClearMonitor_Click();
    unit->reaction = nullptr;
    const QByteArray data = MakeSendData("DR0123", ResorceSettings());
    // One answer for each block of the host, in order: ENQ and the command frame get an ACK, EOT
    // gets an ACK and the unit's own ENQ, the host's ACK gets the data, the next ACK gets EOT, and
    // the last one gets silence.
    unit->answer(QList<QByteArray>{"\x06", "\x06", "\x06\x05", data, "\x04", ""});
    sendRead();
    // sendRead() returns when the command's own exchange is over. The data frame and the EOT after
    // it are taken only here.
    pass->runUntilIdle();
    QList<QByteArray> lines = monitorLines();
    for (QByteArray &l : lines)
        l.replace('\r', "");
    QCOMPARE(lines.count("   message line: Status : Read response"), 1);
    // Looks from the end, because the host sends three ACKs here: to the unit's ENQ, to the data
    // and to its EOT. Only the last one completes the data and carries the extra line.
    const qsizetype lastAck = lines.lastIndexOf("SD:06");
    QVERIFY(lastAck > 0);
    QCOMPARE(lines.at(lastAck - 1), QByteArray("   <EOT> end of the unit's data"));
    QCOMPARE(lines.mid(lastAck + 1),
             (QList<QByteArray>{"   <ACK>", "   the unit's data is complete: its <EOT> answered with <ACK>"}));
}

// A session with every road of the handshake, a loss at the end: the trace,
// saved and shown again, reads exactly as the live monitor did, with each set
// of view options.
void TestWindowView::traceShownAgainReadsAsLive_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("explain");
    QTest::newRow("options off") << false << false;
    QTest::newRow("explain") << false << true;
    QTest::newRow("timestamps") << true << false;
    QTest::newRow("timestamps and explain") << true << true;
}

// Builds one long session on a single port, takes the live text as the measure, and then sends the
// records through a file into a viewer. Any meaning that the live monitor takes from its own state
// and not from the record would show up as a difference.
void TestWindowView::traceShownAgainReadsAsLive()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, explain);

    const QByteArray ENQ("\x05"), NAK("\x15"), EOT("\x04"), ACKENQ("\x06\x05");
    const QByteArray good = MakeSendData("DR%B1?", window->settings());
    QByteArray bad = good;
    // Changes only the last byte, the check byte. Exclusive or with a value other than zero always
    // gives a different byte, so the frame is bad whatever the right value was.
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x5A);

    unit->reaction = nullptr; // only the scripts answer
    window->setViewOptions({timestamps, explain});
    openPort();
    // What stands on the monitor before the session, the start-up text and the notes from opening
    // the port, is no part of the trace and is cut off by this length.
    const qsizetype sessionStart = window->monitorBox().text().size();
    // Queues the answers before sending, as the exchange runs to its end inside sendRead().
    // Emptying the event queue afterwards keeps what the unit sends late out of the next command.
    const auto command = [&](const QList<QByteArray> &answers) {
        unit->answer(answers);
        sendRead();
        pass->runUntilIdle();
    };
    command({ACK, ACK, ACK});                                 // no data
    // The bad frame is refused and the unit sends the good one in its place. Then come EOT for the
    // host's ACK and silence for its last one.
    command({ACK, ACK, ACKENQ, bad, good, EOT, ""});          // data, a bad frame repeated
    command({ACK, ACK, ACKENQ, bad, bad, bad});               // bad frames to CAN
    command({ACK, ACK, ACKENQ, "ABC"});                       // no STX where the frame belongs
    command({NAK, NAK, NAK});                                 // every attempt refused
    command({""});                                            // no answer
    unit->answer({good, EOT, ""});                            // data the unit announces itself
    // Here the unit begins: its ENQ is due in 100 ms of virtual time, with no command running. The
    // answers queued above serve the host's replies to it, so they have to be in place before the
    // events run.
    unit->sendAt(clock->nowMs() + 100, ScriptedUnit::says(ENQ, 0));
    pass->runUntilIdle();
    // Planned ahead, because sendRead() does not return in between. The ACK to ENQ comes well
    // within the 300 ms, the command frame is left without an answer, and the loss falls into that
    // wait.
    pass->at(clock->nowMs() + 300, [&] { line->loseDevice({u"/dev/fake"_s, u"the device hung up"_s}); });
    command({ACK, ""});                                       // lost while the frame waits for its answer

    QByteArray live = window->monitorBox().text().mid(sessionStart);
    // The port's own events (Explain) are notes of the window, not records of the line.
    for (qsizetype at = live.indexOf("\r\n   port: "); at >= 0; at = live.indexOf("\r\n   port: ", at)) {
        // The search starts two characters on, past the note's own CR LF, and finds where the next
        // line begins; a note at the very end is cut to the end of the text. After the removal the
        // next line stands at the same place, so the loop goes on from there.
        const qsizetype next = live.indexOf("\r\n", at + 2);
        live.remove(at, (next < 0 ? live.size() : next) - at);
    }
    // Makes sure that the bad frame and the loss really are in the live text. Without them the
    // comparison at the end could agree on a session that never took those roads.
    QVERIFY(live.contains("\r\n   <BCC Error>"));
    QVERIFY(live.contains("\r\nPort lost: /dev/fake: the device hung up"));

    const QString path = dir.filePath(u"roads.jsonl"_s);
    QString error;
    QVERIFY2(WriteTraceFile(path, window->traceHeader(), window->trace().records(), &error), qPrintable(error));
    const TraceReadResult read = ReadTraceFile(path);
    QCOMPARE(read.error, QString());
    // Compared before the viewer is used, so a difference made by the file is told apart from one
    // made by showing the records.
    QCOMPARE(read.records, window->trace().records());
    TraceViewer viewer(path, read.records, QString());
    viewer.setViewOptions({timestamps, explain});
    QCOMPARE(viewer.monitorBox().text(), live);
}

QTEST_MAIN(TestWindowView)
#include "tst_ui_view.moc"
