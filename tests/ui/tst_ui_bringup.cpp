// The window next to a busy unit, as a bench engineer uses it for bring-up,
// over a fake control in virtual time: the counters in units, a refused Send
// that stays readable, the View options drawn again from the kept records,
// control characters by name, a held view that stays held, Send Raw Block's
// history, the recording field, the palette's colours, gaps between shown
// blocks, header lines, and what a screen reader reads.

#include "core/catalogue.h"
#include "tests/support/fakeserialcontrol.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"
#include "ui/counterfields.h"
#include "ui/frmmain.h"
#include "ui/monitorbox.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray ACK("\x06");

int rowOf(const char *entryText)
{
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, entryText) == 0)
            return row;
    return -1;
}

} // namespace

class TestWindowBringUp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void counterTexts_data();
    void counterTexts();
    void countersKeepTheirWidthAndTellTheirValues();

private:
    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    QAction *action(const QString &name) const { return child<QAction>(name); }
    void openPort() { action(u"menCommNo_0"_s)->trigger(); }
    void sendRead()
    {
        child<QListWidget>(u"lisCommands"_s)->setCurrentRow(rowOf("Read"));
        window->cmdSendCommand_Click();
    }

    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<ScriptedUnit> unit;
    std::unique_ptr<frmMain> window;
};

void TestWindowBringUp::init()
{
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    unit = std::make_unique<ScriptedUnit>(*line, *clock, *pass);
    unit->reaction = [](const QByteArray &) { return ScriptedUnit::says(ACK); };
    window = std::make_unique<frmMain>(*line, clock.get(), pass.get());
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

QTEST_MAIN(TestWindowBringUp)
#include "tst_ui_bringup.moc"
