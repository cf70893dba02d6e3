// The devices behind the Comm entries, over a fake port list and a fake serial
// control: the captions and tips, hot-plug, "Choose Device..." mapping a device
// to a Comm entry (remembered only when it opened), and the chooser dialog.

#include "ui/devicechooser.h"
#include "link/devicelist.h"
#include "link/devicememory.h"
#include "ui/devicemenu.h"
#include "tests/support/fakeportlister.h"
#include "tests/support/fakeserialcontrol.h"
#include "ui/frmmain.h"
#include "link/portmapholder.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QAccessible>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the holder of the port map that the menu works on. The map is a public member, so
// a test can set a mapping behind the menu's back and afterwards read what the menu wrote through
// setPortMap().
class HeldPortMap : public PortMapHolder {
public:
    PortMap portMap() const override { return map; }
    void setPortMap(const PortMap &portMap) override { map = portMap; }
    PortMap map;
};

// The status line's whole text with no port open, without the second line that names the Comm
// entry and its settings while one is open.
const QString ClosedStatus = u"Comm port status : closed"_s;

} // namespace

// Each test gets a new window, menu and device list from init(). A change of hardware is played by
// editing lister.list and then calling watcher->fire() or devices->refresh(), which carries it to
// the captions, tips and chooser rows. A user's choice is played by triggering an action, with
// setAsk() answering in place of the dialog where the dialog itself is not under test.
class TestDeviceMenu : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesShowTheirDevices();
    void tipsInFull();
    void deviceComesBack();
    void choiceMapsOpensAndRemembers();
    void failedChoiceRemembersNothing();
    void cancelChangesNothing();
    void entryOpensTheChooser();
    void chooseWhileAPortIsOpen();

    void chooserLists();
    void chooserFollowsDevices();
    void chooserWithoutDevices();

private:
    // Finds an action by its object name, which counts from 0 while the captions count from 1:
    // menCommNo_1 is Comm 2. A name that does not exist gives null, and the callers dereference
    // the result unchecked.
    QAction *action(const QString &name) const { return window->findChild<QAction *>(name); }
    QString message() const { return window->findChild<QLabel *>(u"labMessage"_s)->text(); }
    QString status() const { return window->findChild<QLabel *>(u"labCommStatus"_s)->text(); }

    // From here on, what is declared later refers to what is declared earlier (settings to the
    // folder, memory to settings, window to line and clock), so the members' own destruction order
    // fits as well as the one in cleanup().
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<DeviceMemory> memory;
    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<frmMain> window;
    FakePortLister lister;
    // Not owned: the object belongs to the device list, so this pointer dangles from
    // devices.reset() until the next init().
    ManualDeviceWatcher *watcher = nullptr;
    std::unique_ptr<DeviceList> devices;
    // A plain member that outlives each test, as the lister does; init() therefore has to put its
    // map back to the defaults.
    HeldPortMap held;
    std::unique_ptr<DeviceMenu> menu;
    // The Comm numbers the menu passed to the setAsk() callback, in order of asking.
    QList<int> askedWith;
};

// Builds from the bottom up, since each constructor takes references to objects made before it.
// The result that the tests count on: Comm 2 on a listed adapter, Comm 3 on a path outside the
// list, Comm 1 and 4 on the default ports, which are not there.
void TestDeviceMenu::init()
{
    // The settings file lives in a folder of this test's own, so nothing remembered by one test,
    // or by the user's real program, reaches another.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    settings = std::make_unique<QSettings>(dir->filePath(u"cardtool.conf"_s), QSettings::IniFormat);
    memory = std::make_unique<DeviceMemory>(*settings);
    reporter = std::make_unique<RecordingBoxes>();
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    window = std::make_unique<frmMain>(*line, *reporter, clock.get(), pass.get());

    lister.list = {UsbAdapter(u"ttyUSB0"_s, u"A1"_s), UsbAdapter(u"ttyUSB1"_s, u"B2"_s)};
    // Without a description the second adapter's caption is its bare port name, "Comm 4, ttyUSB1"
    // once it is mapped to Comm 4.
    lister.list[1].description.clear();
    // A path that exists though no port list names it, as a pty does. This is why Comm 3 is not
    // shown as missing.
    lister.existing = {u"/dev/pts/4"_s};
    auto manual = std::make_unique<ManualDeviceWatcher>();
    // Taken before the move in the next statement, which leaves the unique_ptr empty.
    watcher = manual.get();
    devices = std::make_unique<DeviceList>(lister, std::move(manual));
    held.map = PortMap();
    // Mapped by the stable name, not by /dev/ttyUSB0, so the entry can follow the adapter to
    // another port number.
    held.map.setDevice(2, lister.list[0].stableName);
    held.map.setDevice(3, u"/dev/pts/4"_s);
    menu = std::make_unique<DeviceMenu>(*devices, held, memory.get());
    window->addDeviceMenu(*menu);
    askedWith.clear();
}

// Users go before what they use: the menu before the device list and memory, the window before its
// control, boxes, clock and pass, the pass before the clock it refers to. The settings go before
// the folder because QSettings may still write its file when it is destroyed.
void TestDeviceMenu::cleanup()
{
    menu.reset();
    devices.reset();
    window.reset();
    pass.reset();
    clock.reset();
    line.reset();
    reporter.reset();
    memory.reset();
    settings.reset();
    dir.reset();
}

void TestDeviceMenu::entriesShowTheirDevices()
{
    // The captions begin "Comm N"; the device follows.
    const QStringList expected = {
        u"Comm 1, /dev/ttyS0 (missing)"_s,
        u"Comm 2, ttyUSB0 FT232R USB UART"_s,
        u"Comm 3, /dev/pts/4"_s,
        u"Comm 4, /dev/ttyS3 (missing)"_s,
    };
    // Index 0 is Comm 1, so the expected list is in Comm order.
    for (int index = 0; index < 4; ++index)
        QCOMPARE(action(u"menCommNo_%1"_s.arg(index))->text(), expected[index]);

    // Port Open: the four entries; "Choose Device..." right after Port Open in Comm.
    const QList<QAction *> entries = window->findChild<QMenu *>(u"menPortOpen"_s)->actions();
    QCOMPARE(entries.size(), 4);
    for (int index = 0; index < 4; ++index)
        QCOMPARE(entries[index], action(u"menCommNo_%1"_s.arg(index)));
    auto *comm = window->findChild<QMenu *>(u"menComm"_s);
    const QList<QAction *> commEntries = comm->actions();
    QCOMPARE(commEntries[0], window->findChild<QMenu *>(u"menPortOpen"_s)->menuAction());
    QCOMPARE(commEntries[1], action(u"menChooseDevice"_s));
    QCOMPARE(commEntries[1]->text(), u"Choose &Device…"_s);
    QCOMPARE(commEntries[2], action(u"menPortClose"_s));

    // A long path shows its last part, and of a long one its start and end.
    held.map.setDevice(4, u"/dev/serial/by-id/usb-Some_Maker_Card_Unit_0123456789-if00-port0"_s);
    // Writing to held.map tells the menu nothing, so the captions have to be asked for anew.
    menu->showDevices();
    // The name keeps its first 12 and last 13 characters around the ellipsis: "usb-Some_Mak" and
    // "89-if00-port0".
    QCOMPARE(action(u"menCommNo_3"_s)->text(), u"Comm 4, usb-Some_Mak…89-if00-port0 (missing)"_s);
    held.map.setDevice(4, u"/tmp/cardunit-Ab12Cd/tty_UNIT0"_s);
    menu->showDevices();
    // This path has 30 characters and is cut to its last part; the next one, with 24, is short
    // enough to be shown whole.
    QCOMPARE(action(u"menCommNo_3"_s)->text(), u"Comm 4, tty_UNIT0 (missing)"_s);
    held.map.setDevice(4, u"/tmp/cardunit-Ab12/ttyV0"_s);
    menu->showDevices();
    QCOMPARE(action(u"menCommNo_3"_s)->text(), u"Comm 4, /tmp/cardunit-Ab12/ttyV0 (missing)"_s);

    menu->describeDevice(u"/dev/pts/4"_s, u"the simulated unit"_s);
    QCOMPARE(action(u"menCommNo_2"_s)->text(), u"Comm 3, the simulated unit"_s);

    // A screen reader reads each entry as one phrase, without a tab in it.
    auto *portOpen = window->findChild<QMenu *>(u"menPortOpen"_s);
    QAccessibleInterface *accessibleMenu = QAccessible::queryAccessibleInterface(portOpen);
    // Without an accessible interface the pointer is null; QVERIFY leaves the test here, before it
    // is used.
    QVERIFY(accessibleMenu);
    QCOMPARE(accessibleMenu->child(2)->text(QAccessible::Name), u"Comm 3, the simulated unit"_s);
    for (int i = 0; i < accessibleMenu->childCount(); ++i)
        QVERIFY(!accessibleMenu->child(i)->text(QAccessible::Name).contains(QLatin1Char('\t')));
}

void TestDeviceMenu::tipsInFull()
{
    // The entry in the list changes at once, but the tip does so after fire(), when the device
    // list reads the ports again.
    lister.list[0].busy = true;
    lister.list[0].busyBy = u"minicom (pid 4242)"_s;
    watcher->fire();
    // The stable name that is opened comes first, then the port it leads to now and whatever else
    // the list knows of it. Comm 3 below has no list entry, so its tip ends after the path.
    QCOMPARE(action(u"menCommNo_1"_s)->toolTip(),
             u"Comm 2 opens /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0: /dev/ttyUSB0, FT232R USB UART, "
             "FTDI, 0403:6001, serial number A1, busy: minicom (pid 4242)"_s);
    QCOMPARE(action(u"menCommNo_1"_s)->statusTip(), action(u"menCommNo_1"_s)->toolTip());
    QCOMPARE(action(u"menCommNo_0"_s)->toolTip(), u"Comm 1 opens /dev/ttyS0: not present now"_s);
    QCOMPARE(action(u"menCommNo_2"_s)->toolTip(), u"Comm 3 opens /dev/pts/4"_s);

    // Open, the status line keeps its text and names the device in its tip.
    action(u"menCommNo_1"_s)->trigger();
    QVERIFY(line->PortOpen());
    QCOMPARE(status(), u"Comm port status : opened\nComm 2 : 9600,e,7,1"_s);
    QLabel *statusLine = window->findChild<QLabel *>(u"labCommStatus"_s);
    QCOMPARE(statusLine->toolTip(), menu->details(2));
    action(u"menPortClose"_s)->trigger();
    // A tip left over after closing would name a device that is no longer open.
    QCOMPARE(statusLine->toolTip(), QString());
}

void TestDeviceMenu::deviceComesBack()
{
    // A copy, since the next line removes the entry that a reference would point to.
    const SerialPortEntry adapter = lister.list[0];
    lister.list.removeFirst();
    watcher->fire();
    QCOMPARE(action(u"menCommNo_1"_s)->text(), u"Comm 2, usb-FTDI_FT2…A1-if00-port0 (missing)"_s);
    QCOMPARE(action(u"menCommNo_1"_s)->toolTip(), u"Comm 2 opens %1: not present now"_s.arg(adapter.stableName));

    // Plugged in again, maybe as another ttyUSB: the stable name finds it.
    SerialPortEntry back = adapter;
    back.systemLocation = u"/dev/ttyUSB3"_s;
    // Appended, so the adapter comes back at another place in the list as well as under another
    // port name; a match by position or by /dev name would miss it.
    lister.list << back;
    watcher->fire();
    QCOMPARE(action(u"menCommNo_1"_s)->text(), u"Comm 2, ttyUSB3 FT232R USB UART"_s);
}

void TestDeviceMenu::choiceMapsOpensAndRemembers()
{
    // Answers in place of the modal dialog, which would otherwise block trigger() until somebody
    // closed it.
    menu->setAsk([this](QWidget *parent, int port) {
        askedWith << port;
        // QCOMPARE returns without a value when it fails, which a lambda returning an optional
        // cannot do. The inner void lambda takes that return; the failure is still recorded.
        [&] { QCOMPARE(parent, window.get()); }();
        return std::optional<DeviceChoice>(DeviceChoice{4, lister.list[1].stableName});
    });
    action(u"menChooseDevice"_s)->trigger();
    QCOMPARE(askedWith, QList<int>{1}); // no Comm entry checked yet: Comm 1 is offered

    // One choice has to arrive in four places: the map, the control, the checked entry and the
    // memory. The checks from here to the caption follow it through them.
    QCOMPARE(held.map.device(4), lister.list[1].stableName);
    QVERIFY(line->PortOpen());
    QVERIFY(line->calls.contains(u"setCommPort 4"_s));
    QVERIFY(action(u"menCommNo_3"_s)->isChecked());
    QCOMPARE(status(), u"Comm port status : opened\nComm 4 : 9600,e,7,1"_s);
    QCOMPARE(message(), u"Comm port open complete"_s);
    QCOMPARE(memory->device(4), lister.list[1].stableName);
    QCOMPARE(action(u"menCommNo_3"_s)->text(), u"Comm 4, ttyUSB1"_s);
    QVERIFY(reporter->boxes.isEmpty());

    // The entry last chosen is offered the next time, closed as it is now.
    action(u"menPortClose"_s)->trigger();
    menu->setAsk([this](QWidget *, int port) {
        askedWith << port;
        return std::optional<DeviceChoice>();
    });
    action(u"menChooseDevice"_s)->trigger();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(askedWith, (QList<int>{1, 4}));
}

void TestDeviceMenu::failedChoiceRemembersNothing()
{
    // Something is remembered beforehand, so that the check below tells "left as it was" from
    // "never written" and from "erased".
    memory->remember(2, lister.list[0].stableName);
    // Makes the fake control refuse to open. The choice then names another device for Comm 2 than
    // the one it has, so a mapping that was not taken back would show.
    line->failing << u"setPortOpen"_s;
    line->failureDescription = u"Cannot open /dev/ttyUSB1: Permission denied"_s;
    menu->setAsk([this](QWidget *, int) {
        return std::optional<DeviceChoice>(DeviceChoice{2, lister.list[1].systemLocation});
    });
    action(u"menChooseDevice"_s)->trigger();

    QVERIFY(!line->PortOpen());
    QCOMPARE(status(), ClosedStatus);
    QCOMPARE(message(), u"Comm port setting error : Cannot open /dev/ttyUSB1: Permission denied"_s);
    QCOMPARE(reporter->boxes.size(), 1);
    // Comm 2 keeps the device it had, in this run and the next.
    QCOMPARE(held.map.device(2), lister.list[0].stableName);
    QCOMPARE(memory->device(2), lister.list[0].stableName);
    QCOMPARE(action(u"menCommNo_1"_s)->text(), u"Comm 2, ttyUSB0 FT232R USB UART"_s);
    // Port Open is greyed out while a port is open, so after a failed opening it must be usable
    // again.
    QVERIFY(window->findChild<QMenu *>(u"menPortOpen"_s)->menuAction()->isEnabled());

    // An empty path or a Comm entry that does not exist is no choice at all.
    line->failing.clear();
    // The fake would open now, so a false result comes from the choice itself. With four Comm
    // entries, 5 is the first number past the end.
    QVERIFY(!menu->choose({2, QString()}));
    QVERIFY(!menu->choose({5, u"/dev/ttyUSB1"_s}));
    QVERIFY(!line->PortOpen());
    QCOMPARE(memory->device(2), lister.list[0].stableName);
}

void TestDeviceMenu::cancelChangesNothing()
{
    menu->setAsk([](QWidget *, int) { return std::optional<DeviceChoice>(); });
    // A copy of the whole call log: comparing it afterwards shows that cancelling did not touch
    // the control at all, not even to close it.
    const QList<QString> callsBefore = line->calls;
    action(u"menChooseDevice"_s)->trigger();
    QCOMPARE(line->calls, callsBefore);
    QVERIFY(!line->PortOpen());
    QVERIFY(!memory->any());
    QCOMPARE(held.map.device(2), lister.list[0].stableName);
}

void TestDeviceMenu::chooseWhileAPortIsOpen()
{
    action(u"menCommNo_2"_s)->trigger();
    QVERIFY(line->PortOpen());
    // Port Open is greyed out now; Choose Device... stays at hand beside it.
    auto *comm = window->findChild<QMenu *>(u"menComm"_s);
    QVERIFY(!window->findChild<QMenu *>(u"menPortOpen"_s)->menuAction()->isEnabled());
    QAction *choose = action(u"menChooseDevice"_s);
    QVERIFY(comm->actions().contains(choose));
    QVERIFY(choose->isEnabled());

    menu->setAsk([this](QWidget *, int port) {
        askedWith << port;
        return std::optional<DeviceChoice>(DeviceChoice{2, lister.list[1].stableName});
    });
    choose->trigger();
    QCOMPARE(askedWith, QList<int>{3}); // the open one offered first
    // The open port closed, the chosen one opened, without a failure box.
    QVERIFY(line->PortOpen());
    // The control has moved from Comm 3 to Comm 2, so the port that is open is the chosen one and
    // not the old one left open.
    QCOMPARE(line->CommPort(), 2);
    QVERIFY(action(u"menCommNo_1"_s)->isChecked());
    QVERIFY(!action(u"menCommNo_2"_s)->isChecked());
    QCOMPARE(status(), u"Comm port status : opened\nComm 2 : 9600,e,7,1"_s);
    QVERIFY(reporter->boxes.isEmpty());

    // Port Close leaves no entry marked.
    action(u"menPortClose"_s)->trigger();
    QVERIFY(!line->PortOpen());
    for (int index = 0; index < 4; ++index)
        QVERIFY(!action(u"menCommNo_%1"_s.arg(index))->isChecked());
}

void TestDeviceMenu::entryOpensTheChooser()
{
    // The entry's own question is the chooser, modal over the window.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QString seen;
    // Queued before trigger(), because trigger() does not return while the dialog is up. The
    // dialog's own event loop runs this, and reject() ends that loop. If no chooser appears, seen
    // stays empty and the comparison below fails.
    QTimer::singleShot(0, this, [&] {
        auto *chooser = qobject_cast<DeviceChooser *>(QApplication::activeModalWidget());
        if (chooser) {
            seen = chooser->device();
            chooser->reject();
        }
    });
    action(u"menChooseDevice"_s)->trigger();
    QCOMPARE(seen, u"/dev/ttyS0"_s); // what Comm 1 opens now
    QVERIFY(!line->PortOpen());
}

void TestDeviceMenu::chooserLists()
{
    lister.list[1].busy = true;
    lister.list[1].busyBy = u"minicom (pid 4242)"_s;
    // Leaves this port with its kernel name alone, for the empty second column and the fallback
    // checked further down.
    lister.list[1].stableName.clear();
    devices->refresh();
    DeviceChooser chooser(*devices, held.map, 2);
    auto *rows = chooser.findChild<QTreeWidget *>(u"lisDevices"_s);
    QCOMPARE(rows->topLevelItemCount(), 2);
    auto rowTexts = [rows](int row) {
        QStringList texts;
        for (int column = 0; column < DeviceChooser::ColumnCount; ++column)
            texts << rows->topLevelItem(row)->text(column);
        return texts;
    };
    // The last column joins the port's state with the Comm entry mapped to it, here Comm 2 from
    // init().
    QCOMPARE(rowTexts(0), (QStringList{u"/dev/ttyUSB0"_s, u"usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s,
                                       u"FT232R USB UART"_s, u"FTDI"_s, u"0403:6001"_s, u"A1"_s,
                                       u"free, Comm 2"_s}));
    QCOMPARE(rowTexts(1), (QStringList{u"/dev/ttyUSB1"_s, QString(), QString(), u"FTDI"_s, u"0403:6001"_s, u"B2"_s,
                                       u"busy: minicom (pid 4242)"_s}));
    // isHidden() and not isVisible(): the dialog is never shown in this test, so isVisible() would
    // be false for the label in either case.
    QVERIFY(chooser.findChild<QLabel *>(u"labNoDevices"_s)->isHidden());

    // Comm 2's device is chosen at first; the stable name is the one to map.
    QCOMPARE(chooser.port(), 2);
    QCOMPARE(rows->currentItem(), rows->topLevelItem(0));
    QCOMPARE(chooser.device(), lister.list[0].stableName);

    // A port without a stable name maps by its kernel name.
    rows->setCurrentItem(rows->topLevelItem(1));
    QCOMPARE(chooser.device(), u"/dev/ttyUSB1"_s);
    // The combo box counts from 0, so index 3 is Comm 4.
    chooser.findChild<QComboBox *>(u"cboComm"_s)->setCurrentIndex(3);
    QCOMPARE(chooser.port(), 4);

    // Any other device can be typed; nothing at all cannot be opened.
    auto *path = chooser.findChild<QLineEdit *>(u"txtDevice"_s);
    auto *open = chooser.findChild<QPushButton *>(u"cmdOpen"_s);
    // Spaces around the path are dropped, the one inside "my unit" stays. Spaces alone therefore
    // count as no device, and the button goes grey.
    path->setText(u"  /tmp/my unit/ttyV0 "_s);
    QCOMPARE(chooser.device(), u"/tmp/my unit/ttyV0"_s);
    QVERIFY(open->isEnabled());
    path->setText(u"  "_s);
    QVERIFY(!open->isEnabled());
}

void TestDeviceMenu::chooserFollowsDevices()
{
    DeviceChooser chooser(*devices, held.map, 1);
    auto *rows = chooser.findChild<QTreeWidget *>(u"lisDevices"_s);
    rows->setCurrentItem(rows->topLevelItem(1));
    QCOMPARE(chooser.device(), lister.list[1].stableName);

    // ttyUSB0 goes, ttyACM0 comes: the list follows, the selection stays put.
    SerialPortEntry acm;
    acm.systemLocation = u"/dev/ttyACM0"_s;
    acm.description = u"Card Unit"_s;
    // The whole list is replaced while the chooser is open, so the selection has to be found again
    // by device in the refilled rows.
    lister.list = {acm, lister.list[1]};
    watcher->fire();
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(rows->topLevelItem(0)->text(DeviceChooser::PortColumn), u"/dev/ttyACM0"_s);
    QCOMPARE(rows->currentItem()->text(DeviceChooser::PortColumn), u"/dev/ttyUSB1"_s);
    QCOMPARE(chooser.device(), lister.list[1].stableName);

    // The chosen one goes too: the typed path stays, for when it comes back.
    lister.list.removeLast();
    watcher->fire();
    QCOMPARE(rows->topLevelItemCount(), 1);
    // Spelled out, because lister.list no longer holds the entry it could be compared with.
    QCOMPARE(chooser.device(), u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0"_s);
}

void TestDeviceMenu::chooserWithoutDevices()
{
    lister.list.clear();
    devices->refresh();
    DeviceChooser chooser(*devices, held.map, 1);
    QCOMPARE(chooser.findChild<QTreeWidget *>(u"lisDevices"_s)->topLevelItemCount(), 0);
    QVERIFY(!chooser.findChild<QLabel *>(u"labNoDevices"_s)->isHidden());
    // With nothing to select, the chooser still offers the device Comm 1 is mapped to, present or
    // not.
    QCOMPARE(chooser.device(), u"/dev/ttyS0"_s);

    lister.list = {UsbAdapter(u"ttyUSB0"_s, u"A1"_s)};
    // The hint goes away in the open dialog as soon as a device turns up.
    watcher->fire();
    QVERIFY(chooser.findChild<QLabel *>(u"labNoDevices"_s)->isHidden());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDeviceMenu)
#include "tst_devicemenu.moc"
