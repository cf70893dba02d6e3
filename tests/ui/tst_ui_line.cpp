// The whole tool on a real line: the window, the real serial control on a
// pseudo-terminal, and the simulated unit on its own thread at the far end.

#include "core/catalogue.h"
#include "ui/frmmain.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "tests/support/recordingboxes.h"
#include "sim/simulatedunit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Generous: the unit answers within milliseconds, but a loaded machine may be slow.
constexpr int SettleMs = 30000;

// The monitor's lines written after the given text.
QList<QByteArray> linesAfter(const QByteArray &monitor, const QByteArray &before)
{
    if (!monitor.startsWith(before))
        return {};
    QList<QByteArray> lines = monitor.mid(before.size()).split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst(); // each line begins with CR LF
    return lines;
}

} // namespace

class TestWindowOnLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readThroughTheWindow();

private:
    QString message() const { return window->findChild<QLabel *>(u"labMessage"_s)->text(); }

    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<SimulatedUnit> unit;
    std::unique_ptr<QtSerialControl> control;
    std::unique_ptr<frmMain> window;
};

void TestWindowOnLine::init()
{
    reporter = std::make_unique<RecordingBoxes>();
    unit = std::make_unique<SimulatedUnit>();
    QString error;
    QVERIFY2(unit->start(&error), qPrintable(error));
    PortMap map;
    map.setDevice(1, unit->devicePath());
    control = std::make_unique<QtSerialControl>(map);
    window = std::make_unique<frmMain>(*control, *reporter);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWindowOnLine::cleanup()
{
    window.reset();
    control.reset();
    unit.reset();
    reporter.reset();
}

void TestWindowOnLine::readThroughTheWindow()
{
    window->findChild<QAction *>(u"menCommNo_0"_s)->trigger();
    QVERIFY2(control->PortOpen(), qPrintable(message()));
    const QByteArray before = window->monitorBox().text();

    auto *commands = window->findChild<QListWidget *>(u"lisCommands"_s);
    commands->setCurrentRow(1);
    QCOMPARE(commands->currentItem()->text(), u"Read"_s);
    QTest::mouseClick(window->findChild<QPushButton *>(u"cmdSendCommand"_s), Qt::LeftButton);

    // The command's own exchange is over when the click returns; the unit's
    // data frame and its EOT follow.
    QTRY_COMPARE_WITH_TIMEOUT(message(), u"Status : Read response"_s, SettleMs);
    QTRY_VERIFY_WITH_TIMEOUT(linesAfter(window->monitorBox().text(), before).size() >= 11, SettleMs);

    const QList<QByteArray> lines = linesAfter(window->monitorBox().text(), before);
    const QList<QByteArray> expectedStart = {
        "SD:05", "RD:06", "SD:02 43 52 43 03 51", "RD:06", "SD:04", "RD:06 05", "SD:06",
    };
    QCOMPARE(lines.mid(0, expectedStart.size()), expectedStart);
    QVERIFY2(lines[7].startsWith("RD:02 44 52 "), lines[7].constData()); // STX "DR": the read data frame
    QCOMPARE(lines.mid(8), QList<QByteArray>({"SD:06", "RD:04", "SD:06"}));
    QCOMPARE(message(), u"Status : Read response"_s);
    QVERIFY2(reporter->boxes.isEmpty(), qPrintable(reporter->boxes.value(0).text));
}

QTEST_MAIN(TestWindowOnLine)
#include "tst_ui_line.moc"
