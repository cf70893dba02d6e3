// The Simulator menu: its entries reach the simulated unit, and the window
// shows what the unit then does on the line.

#include "ui/frmmain.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingboxes.h"
#include "sim/simulatedunit.h"
#include "app/simulatormenu.h"

#include "tests/support/exchangesettle.h"
#include "tests/support/tablestop.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The port closes as the line goes: a moment, with room for a loaded machine.
constexpr int HangUpMs = 3000;
}

// Drives the Simulator menu as a user would and judges the outcome from what the window shows.
// init() builds a fresh unit, port control, window and menu; a test then triggers actions by
// object name, which act on the unit, and reads back the labels, the monitor text, the unit's
// status and the message boxes caught by the reporter.
class TestSimulatorMenu : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuFollowsAbout();
    void cardAnnouncesItself();
    void armedFaultStrikesNextCommand_data();
    void armedFaultStrikesNextCommand();
    void unitSettings();
    void hangUpAndReconnect();

private:
    // The name must be that of an action below the menu: findChild() gives null for an unknown
    // one, and the result is used unchecked.
    void trigger(const QString &name) { menu->findChild<QAction *>(name)->trigger(); }
    QString message() const { return window->findChild<QLabel *>(u"labMessage"_s)->text(); }
    QString commStatus() const { return window->findChild<QLabel *>(u"labCommStatus"_s)->text(); }
    void openComm1() { window->findChild<QAction *>(u"menCommNo_0"_s)->trigger(); }
    void sendRead();

    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<SimulatedUnit> unit;
    std::unique_ptr<QtSerialControl> control;
    std::unique_ptr<frmMain> window;
    // init() assigns this anew; it must not be used once cleanup() has run.
    SimulatorMenu *menu = nullptr;
    TableStop tableStop;
};

void TestSimulatorMenu::init()
{
    TABLE_STOP_INIT(tableStop);
    reporter = std::make_unique<RecordingBoxes>();
    unit = std::make_unique<SimulatedUnit>();
    QString error;
    // The unit has to be started before its device path goes into the map. A failure here returns
    // from init(), and Qt Test then does not run the test function.
    QVERIFY2(unit->start(&error), qPrintable(error));
    PortMap map;
    // Number 1 is the port that openComm1() opens, through the menu entry with index 0.
    map.setDevice(1, unit->devicePath());
    control = std::make_unique<QtSerialControl>(map);
    window = std::make_unique<frmMain>(*control, *reporter);
    menu = new SimulatorMenu(*unit, *reporter, window.get());
    window->menuBar()->addMenu(menu);
}

void TestSimulatorMenu::cleanup()
{
    tableStop.noteResult();
    // Taken down in the reverse of the order built: the window was handed the control and the
    // reporter, and the menu the unit, so those must outlive it.
    window.reset();
    control.reset();
    unit.reset();
    reporter.reset();
}

void TestSimulatorMenu::sendRead()
{
    auto *commands = window->findChild<QListWidget *>(u"lisCommands"_s);
    // Chosen by position, so a reordered command list would send something else here.
    commands->setCurrentRow(1); // "Read"
    window->findChild<QPushButton *>(u"cmdSendCommand"_s)->click();
}

void TestSimulatorMenu::menuFollowsAbout()
{
    QStringList titles;
    for (const QAction *action : window->menuBar()->actions())
        titles << action->text();
    // The whole list is compared, mnemonics included, so an added, renamed or moved menu fails
    // too.
    QCOMPARE(titles, QStringList({u"&File"_s, u"&Comm"_s, u"&View"_s, u"A&bout"_s, u"S&imulator"_s}));
}

void TestSimulatorMenu::cardAnnouncesItself()
{
    openComm1();
    QVERIFY(control->PortOpen());
    trigger(u"simRemoveCard"_s);
    trigger(u"simInsertCard"_s);
    // ENQ, the "DH" frame and EOT arrive on their own and are answered.
    ExchangeSettle settle(window->engine());
    // The leading line break makes RD:04 a block of its own, not the tail of a longer one. What
    // waitFor() returns is not read, so the checks below decide the result.
    settle.waitFor([&] { return window->monitorBox().text().endsWith("\r\nRD:04\r\nSD:06"); });
    QCOMPARE(message(), u"Status : Card holding event response"_s);
    QVERIFY(window->monitorBox().text().endsWith("\r\nRD:04\r\nSD:06"));
    QVERIFY(reporter->boxes.isEmpty());
}

void TestSimulatorMenu::armedFaultStrikesNextCommand_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("finalMessage");
    QTest::addColumn<QString>("box"); // the notice's title, or empty
    QTest::newRow("no answer") << u"simNoAnswer"_s << u"Status : Communication error.  No response"_s << QString();
    QTest::newRow("NAK once, then read") << u"simNakOnce"_s << u"Status : Read response"_s << QString();
    // The one row that expects a box. In the rows with a one-time fault the exchange must recover
    // and end in the ordinary read message.
    QTest::newRow("NAK every attempt") << u"simNakAlways"_s
                                       << u"Status : Communication Data Error. Data send overflow.\n[NAK] Received"_s
                                       << u"Communication Error"_s;
    QTest::newRow("bad BCC once, repeated") << u"simBadBccOnce"_s << u"Status : Read response"_s << QString();
    QTest::newRow("short split, one block") << u"simSplitShort"_s << u"Status : Read response"_s << QString();
}

void TestSimulatorMenu::armedFaultStrikesNextCommand()
{
    QFETCH(QString, fault);
    QFETCH(QString, finalMessage);
    QFETCH(QString, box);
    openComm1();
    QVERIFY(control->PortOpen());
    // Armed after the port is open and before the command goes out, so that Read is the command it
    // meets.
    trigger(fault);
    ExchangeSettle settle(window->engine());
    sendRead();
    settle.waitFor([&] { return message() == finalMessage; });
    QCOMPARE(message(), finalMessage);
    if (box.isEmpty()) {
        // value(0) gives an empty entry when there are no boxes, where an index would be out of
        // range.
        QVERIFY2(reporter->boxes.isEmpty(), qPrintable(reporter->boxes.value(0).text));
    } else {
        QCOMPARE(reporter->boxes.size(), 1);
        QCOMPARE(reporter->boxes[0].title, box);
    }
}

void TestSimulatorMenu::unitSettings()
{
    trigger(u"simBcc2"_s);
    QVERIFY2(unit->status().contains(u"BCC mode 2"_s), qPrintable(unit->status()));
    // setChecked() leaves the entry on whatever its state was, where trigger() would flip it. It
    // emits toggled() but not triggered().
    menu->findChild<QAction *>(u"simCrAnswers"_s)->setChecked(true);
    QVERIFY2(unit->status().contains(u"CR answers"_s), qPrintable(unit->status()));
    trigger(u"simBcc1"_s);
    QVERIFY(unit->status().contains(u"BCC mode 1"_s));

    // The status submenu shows the unit's state afresh each time it opens.
    auto *status = menu->findChild<QMenu *>(u"simStatus"_s);
    // Emits the signal by name, as opening the submenu would, without popping it up.
    QVERIFY(QMetaObject::invokeMethod(status, "aboutToShow"));
    QStringList entries;
    for (const QAction *action : status->actions())
        if (!action->isSeparator())
            entries << action->text();
    // Matches an entire entry, unlike the substring checks on status() above. CR answers must also
    // have survived the change back to mode 1.
    QVERIFY2(entries.contains(u"BCC mode 1"_s), qPrintable(entries.join(u'|')));
    QVERIFY2(entries.contains(u"CR answers"_s), qPrintable(entries.join(u'|')));
}

void TestSimulatorMenu::hangUpAndReconnect()
{
    openComm1();
    QVERIFY(control->PortOpen());
    trigger(u"simHangUp"_s);
    // Polled, because the closing reaches the window through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(commStatus(), u"Comm port status : closed"_s, HangUpMs);
    QCOMPARE(reporter->boxes.size(), 1);
    QCOMPARE(reporter->boxes[0].title, u"Warning"_s);

    trigger(u"simReconnect"_s);
    // Still the one warning from the hang-up: reconnecting adds no box. The port is then opened
    // again by hand before Read is sent.
    QCOMPARE(reporter->boxes.size(), 1);
    openComm1();
    QVERIFY(control->PortOpen());
    ExchangeSettle settle(window->engine());
    sendRead();
    settle.waitFor([&] { return message() == u"Status : Read response"_s; });
    QCOMPARE(message(), u"Status : Read response"_s);
}

// The window is made of widgets, so this needs the main that creates a QApplication, not the
// guiless one.
QTEST_MAIN(TestSimulatorMenu)
#include "tst_simulator.moc"
