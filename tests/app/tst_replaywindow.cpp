// The window as a new user would use it: a session recorded from the
// simulated unit with --trace, the trace loaded as the unit behind Comm 1
// (Simulator > Replay a Trace), the same commands sent again, and the same
// blocks on the monitor; Replay Status then shows the end of the recording,
// and a command past it the divergence.

#include "app/replaybench.h"
#include "app/simulatormenu.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "monitor/tracecompare.h"
#include "monitor/tracefile.h"
#include "sim/simulatedunit.h"
#include "tests/support/recordingboxes.h"
#include "ui/frmmain.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Generous: the unit answers within milliseconds, but a loaded machine may be slow.
constexpr int SettleMs = 30000;

QString message(frmMain &window)
{
    return window.findChild<QLabel *>(u"labMessage"_s)->text();
}

void send(frmMain &window, int row)
{
    window.findChild<QListWidget *>(u"lisCommands"_s)->setCurrentRow(row);
    window.findChild<QPushButton *>(u"cmdSendCommand"_s)->click();
}

// The unit's data is taken up to its EOT and the ACK to it, and the ACK is
// off the line: a command sent at once would join it in one block, as the
// unit hears it.
bool dataRoadEnded(frmMain &window)
{
    if (!window.monitorBox().text().endsWith("RD:04\r\nSD:06"))
        return false;
    QTest::qWait(100);
    return true;
}

// What the Replay Status submenu shows when it opens.
QString replayStatus(SimulatorMenu &menu)
{
    auto *status = menu.findChild<QMenu *>(u"simReplayStatus"_s);
    emit status->aboutToShow();
    return status->actions().value(0) ? status->actions().first()->text() : QString();
}

int row(frmMain &window, const QString &text)
{
    const auto *commands = window.findChild<QListWidget *>(u"lisCommands"_s);
    for (int i = 0; i < commands->count(); ++i) {
        if (commands->item(i)->text() == text)
            return i;
    }
    return -1;
}

} // namespace

class TestReplayWindow : public QObject {
    Q_OBJECT

private slots:
    void recordReplayAndDiverge();
};

void TestReplayWindow::recordReplayAndDiverge()
{
    RecordingBoxes reporter;
    QTemporaryDir dir;
    const QString recorded = dir.filePath(u"recorded.jsonl"_s);
    const QString replayed = dir.filePath(u"replayed.jsonl"_s);

    // Recorded: Read, with one NAK to its ENQ, then Status Check.
    {
        SimulatedUnit unit;
        QString error;
        QVERIFY2(unit.start(&error), qPrintable(error));
        PortMap map;
        map.setDevice(1, unit.devicePath());
        QtSerialControl control(map);
        frmMain window(control, reporter);
        TraceFileWriter writer;
        QVERIFY(writer.open(recorded));
        window.setTraceWriter(&writer);
        auto *menu = new SimulatorMenu(unit, reporter, &window);
        window.menuBar()->addMenu(menu);
        window.findChild<QAction *>(u"menCommNo_0"_s)->trigger();
        QVERIFY(control.PortOpen());
        menu->findChild<QAction *>(u"simNakOnce"_s)->trigger();
        send(window, row(window, u"Read"_s));
        QTRY_COMPARE_WITH_TIMEOUT(message(window), u"Status : Read response"_s, SettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(dataRoadEnded(window), SettleMs);
        send(window, row(window, u"Status Check"_s));
        QTRY_COMPARE_WITH_TIMEOUT(message(window), u"Status : Unit status response"_s, SettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(dataRoadEnded(window), SettleMs);
        window.findChild<QAction *>(u"menPortClose"_s)->trigger();
        window.setTraceWriter(nullptr);
    }

    // Replayed: the window's simulated unit gives Comm 1 up to the trace.
    SimulatedUnit unit;
    QString error;
    QVERIFY2(unit.start(&error), qPrintable(error));
    PortMap map;
    map.setDevice(1, unit.devicePath());
    QtSerialControl control(map);
    frmMain window(control, reporter);
    auto *menu = new SimulatorMenu(unit, reporter, &window);
    window.menuBar()->addMenu(menu);
    ReplayBench bench(control);
    bench.attach(*menu, reporter);
    QCOMPARE(replayStatus(*menu), u"no trace replayed"_s);
    emit menu->replayRequested(recorded); // as Replay a Trace does with the file chosen
    QVERIFY(!bench.devicePath().isEmpty());
    QCOMPARE(control.portMap().device(1), bench.devicePath());
    QVERIFY2(reporter.boxes.isEmpty(), qPrintable(reporter.boxes.value(0).text));

    TraceFileWriter writer;
    QVERIFY(writer.open(replayed));
    window.setTraceWriter(&writer);
    window.findChild<QAction *>(u"menCommNo_0"_s)->trigger();
    QVERIFY(control.PortOpen());
    send(window, row(window, u"Read"_s));
    QTRY_COMPARE_WITH_TIMEOUT(message(window), u"Status : Read response"_s, SettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(dataRoadEnded(window), SettleMs);
    send(window, row(window, u"Status Check"_s));
    QTRY_COMPARE_WITH_TIMEOUT(message(window), u"Status : Unit status response"_s, SettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(dataRoadEnded(window), SettleMs);
    QTRY_COMPARE_WITH_TIMEOUT(replayStatus(*menu), u"replaying recorded.jsonl: played to its end"_s, SettleMs);

    // The monitor saw what the recording holds, block for block.
    const TraceComparison same = CompareTraces(recorded, replayed, -1);
    QVERIFY2(same.same, qPrintable(same.text(recorded, replayed) + same.error));

    // One command more than was recorded: the replay is silent, and says why.
    send(window, row(window, u"Reset"_s));
    QTRY_COMPARE_WITH_TIMEOUT(message(window), u"Status : Communication error.  No response"_s, SettleMs);
    QVERIFY2(replayStatus(*menu).endsWith(u"the host sent 05 after the end of the recording"_s),
             qPrintable(replayStatus(*menu)));
    window.setTraceWriter(nullptr);

    // A trace that is no trace: the message box says which line and why.
    const QString bad = dir.filePath(u"bad.jsonl"_s);
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":\"cardtool-trace\",\"version\":9}\n");
    file.close();
    emit menu->replayRequested(bad);
    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes[0].text, bad + u":1: trace format version 9 is newer than this program reads (1)"_s);
}

QTEST_MAIN(TestReplayWindow)
#include "tst_replaywindow.moc"
