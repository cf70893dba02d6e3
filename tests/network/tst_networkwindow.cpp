// The window on a network line, offscreen, against the tests' own RFC 2217
// server on 127.0.0.1: Choose Device... opens rfc2217://, the status line
// shows the settings (or "set by the server" on a raw line), a loss closes the
// port and Comm -> Reconnect opens the same device again.

#include "link/devicelist.h"
#include "link/deviceserialcontrol.h"
#include "tests/network/telnettestserver.h"
#include "tests/support/fakeportlister.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/waitfor.h"
#include "ui/devicemenu.h"
#include "ui/frmmain.h"
#include "ui/reconnectoffer.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

namespace {

// Milliseconds, used both as the connect timeout and as the bound on the wait for the loss, so
// 20000 allows 20 s for each.
constexpr int GenerousMs = 20000;


} // namespace

class TestNetworkWindow : public QObject {
    Q_OBJECT

private slots:
    void chooseOpensAndReconnectFollowsALoss_data();
    void chooseOpensAndReconnectFollowsALoss();
};

void TestNetworkWindow::chooseOpensAndReconnectFollowsALoss_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("rfc2217") << false;
    QTest::newRow("raw tcp") << true;
}

// Runs once with an RFC 2217 server and once with a raw one; the row picks the server mode, the
// URL scheme and the settings text expected in the status line.
void TestNetworkWindow::chooseOpensAndReconnectFollowsALoss()
{
    QFETCH(bool, raw);
    RecordingBoxes reporter;
    TelnetTestServer server(raw ? TelnetTestServer::Mode::Raw : TelnetTestServer::Mode::Rfc2217);
    QVERIFY(server.listen());
    const QString device = QStringLiteral("%1://127.0.0.1:%2").arg(raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217")).arg(server.port());

    DeviceSerialControl control;
    control.networkLines().setConnectTimeoutMs(GenerousMs);
    frmMain window(control, reporter);
    FakePortLister lister;
    DeviceList devices(lister, std::make_unique<ManualDeviceWatcher>());
    DeviceMenu menu(devices, control, nullptr);
    window.addDeviceMenu(menu);
    ReconnectOffer reconnect(window.session(), menu);
    QAction *entry = window.findChild<QAction *>(QStringLiteral("menReconnect"));
    QVERIFY(entry);
    // Disabled before any loss, so the wait further down can only end because the loss enabled the
    // entry.
    QVERIFY(!entry->isEnabled());
    // Looks the label up and reads it at each call, so every check sees the text of that moment.
    auto status = [&] { return window.findChild<QLabel *>(QStringLiteral("labCommStatus"))->text(); };

    // The number 2 comes back as "Comm 2" in the status line and in the reconnect entry. The port
    // is checked with no wait between, so the opening has to be complete when choose() returns.
    QVERIFY(menu.choose(DeviceChoice{2, device}));
    QVERIFY(control.PortOpen());
    QCOMPARE(status(), QStringLiteral("Comm port status : opened\nComm 2 : %1")
                           .arg(raw ? QStringLiteral("set by the server") : QStringLiteral("9600,e,7,1")));
    QVERIFY2(menu.details(2).contains(QLatin1String("a serial line on the network")), qPrintable(menu.details(2)));

    server.closeClient();
    QVERIFY2(waitFor([&] { return entry->isEnabled(); }, GenerousMs), "Reconnect offered");
    QCOMPARE(entry->text(), QStringLiteral("Re&connect Comm 2, %1").arg(device));
    QCOMPARE(status(), QStringLiteral("Comm port status : closed"));
    // One loss gives one box; a second report of the same loss would fail here.
    QCOMPARE(reporter.boxes.size(), 1);
    QCOMPARE(reporter.boxes.constFirst().text, QStringLiteral("Lost %1: the server closed the connection").arg(device));

    entry->trigger();
    QVERIFY(control.PortOpen());
    // The first connection came from choose(), the second from the menu entry, which shows that
    // the port was really opened anew.
    QCOMPARE(server.connections(), 2);
    QVERIFY(!entry->isEnabled());
    QVERIFY(status().startsWith(QLatin1String("Comm port status : opened")));
}

QTEST_MAIN(TestNetworkWindow)
#include "tst_networkwindow.moc"
