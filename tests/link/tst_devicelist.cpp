// The system's serial ports as the window keeps them: the list following a
// changing set of devices (a watcher fired by the test, and the polling
// watcher), the stable names from a by-id folder, and the remembered choices.

#include "link/devicelist.h"
#include "link/devicememory.h"
#include "tests/support/fakeportlister.h"
#include "link/pollingdevicewatcher.h"
#include "tests/support/ptypair.h"
#include "link/systemdevicewatcher.h"
#include "link/systemportlister.h"
#ifdef CARDTOOL_HAVE_LIBUDEV
#include "link/udevdevicewatcher.h"
#endif

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestDeviceList : public QObject {
    Q_OBJECT

private slots:
    void followsTheWatcher();
    void findsByEitherName();
    void presentWithoutBeingListed();
    void pollingFollowsDevices();
    void udevNeedsItsDaemon();
    void stableNames();
    void entryTexts();
    void memory();
};

void TestDeviceList::followsTheWatcher()
{
    FakePortLister lister;
    lister.list = {UsbAdapter(u"ttyUSB0"_s, u"A1"_s)};
    auto watcher = std::make_unique<ManualDeviceWatcher>();
    ManualDeviceWatcher *fire = watcher.get();
    DeviceList devices(lister, std::move(watcher));
    QSignalSpy changed(&devices, &DeviceList::changed);
    QCOMPARE(devices.ports(), lister.list);

    // Nothing came or went: no change is told.
    fire->fire();
    QCOMPARE(changed.size(), 0);

    // One comes, one goes, one becomes busy: each is a change.
    lister.list << UsbAdapter(u"ttyUSB1"_s, u"B2"_s);
    fire->fire();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(devices.ports().size(), 2);

    lister.list.removeFirst();
    fire->fire();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(devices.ports(), lister.list);

    lister.list[0].busy = true;
    lister.list[0].busyBy = u"minicom (pid 4242)"_s;
    fire->fire();
    QCOMPARE(changed.size(), 3);
    QVERIFY(devices.ports()[0].busy);

    // A list without a watcher is listed again on asking.
    DeviceList asked(lister, nullptr);
    lister.list.clear();
    asked.refresh();
    QVERIFY(asked.ports().isEmpty());
}

void TestDeviceList::findsByEitherName()
{
    FakePortLister lister;
    const SerialPortEntry adapter = UsbAdapter(u"ttyUSB0"_s, u"A1"_s);
    lister.list = {adapter};
    DeviceList devices(lister, nullptr);
    QCOMPARE(devices.find(u"/dev/ttyUSB0"_s), std::optional<SerialPortEntry>(adapter));
    QCOMPARE(devices.find(adapter.stableName), std::optional<SerialPortEntry>(adapter));
    QVERIFY(!devices.find(u"/dev/ttyUSB1"_s));
    QVERIFY(!devices.find(QString()));
    QCOMPARE(adapter.name(), adapter.stableName);
}

void TestDeviceList::presentWithoutBeingListed()
{
    FakePortLister lister;
    lister.existing = {u"/dev/pts/4"_s};
    DeviceList devices(lister, nullptr);
    QVERIFY(devices.isPresent(u"/dev/pts/4"_s));
    QVERIFY(!devices.isPresent(u"/dev/ttyUSB0"_s));

    // The system's lister takes any character device, and nothing else.
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const SystemPortLister system;
    QVERIFY(system.deviceExists(pty.slavePath()));
    QVERIFY(!system.deviceExists(QDir::tempPath()));
    QVERIFY(!system.deviceExists(u"/dev/ttyNOSUCH"_s));
}

void TestDeviceList::pollingFollowsDevices()
{
    // The watcher looks at the device nodes (here: the fake list's names) and
    // has the ports listed again only when they changed.
    FakePortLister lister;
    int looks = 0;
    auto nodes = [&] {
        ++looks;
        QStringList names;
        for (const SerialPortEntry &entry : lister.list)
            names << entry.systemLocation;
        return names;
    };
    auto watcher = std::make_unique<PollingDeviceWatcher>(50, nodes);
    QSignalSpy told(watcher.get(), &DeviceWatcher::devicesMayHaveChanged);
    DeviceList devices(lister, std::move(watcher));
    QSignalSpy changed(&devices, &DeviceList::changed);

    lister.list = {UsbAdapter(u"ttyUSB0"_s, u"A1"_s)};
    QTRY_COMPARE_WITH_TIMEOUT(devices.ports().size(), 1, 10000);
    lister.list.clear();
    QTRY_COMPARE_WITH_TIMEOUT(devices.ports().size(), 0, 10000);
    QCOMPARE(changed.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(looks > 5, 10000);
    QCOMPARE(told.size(), 2);
    QCOMPARE(PollingDeviceWatcher::DefaultIntervalMs, 500); // well within a second of the change

    // The system's look reads the names of /dev.
    if (QFile::exists(u"/dev/tty"_s))
        QVERIFY(PollingDeviceWatcher::deviceNodes().contains(u"tty"_s));
}

void TestDeviceList::udevNeedsItsDaemon()
{
    // Without udevd the monitor would hear nothing: the polling watcher stands in.
#ifdef CARDTOOL_HAVE_LIBUDEV
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!UdevDeviceWatcher::create(dir.filePath(u"control"_s)));
    const bool udevRuns = QFile::exists(u"/run/udev/control"_s);
#else
    const bool udevRuns = false; // a build without libudev always polls
#endif
    const std::unique_ptr<DeviceWatcher> watcher = SystemDeviceWatcher();
    QVERIFY(watcher);
    QCOMPARE(qobject_cast<PollingDeviceWatcher *>(watcher.get()) == nullptr, udevRuns);
}

void TestDeviceList::stableNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PtyPair first;
    PtyPair second;
    QVERIFY(first.isOpen() && second.isOpen());
    const QString byId = dir.filePath(u"by-id"_s);
    QVERIFY(QDir().mkpath(byId));
    QVERIFY(QFile::link(first.slavePath(), byId + u"/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s));
    QVERIFY(QFile::link(second.slavePath(), byId + u"/usb-Prolific_PL2303-if00-port0"_s));
    QVERIFY(QFile::link(dir.filePath(u"gone"_s), byId + u"/usb-vanished-if00-port0"_s));

    const QHash<QString, QString> names = SystemPortLister::stableNames(byId);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.value(QFileInfo(first.slavePath()).canonicalFilePath()),
             byId + u"/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s);
    QCOMPARE(names.value(QFileInfo(second.slavePath()).canonicalFilePath()),
             byId + u"/usb-Prolific_PL2303-if00-port0"_s);
    QVERIFY(SystemPortLister::stableNames(dir.filePath(u"none"_s)).isEmpty());
}

void TestDeviceList::entryTexts()
{
    SerialPortEntry entry = UsbAdapter(u"ttyUSB0"_s, u"A1"_s);
    QCOMPARE(entry.vidPid(), u"0403:6001"_s);
    entry.productId = 0x000a;
    QCOMPARE(entry.vidPid(), u"0403:000a"_s);
    entry.hasIds = false;
    QCOMPARE(entry.vidPid(), QString());
    entry.stableName.clear();
    QCOMPARE(entry.name(), u"/dev/ttyUSB0"_s);
}

void TestDeviceList::memory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"cardtool.conf"_s);
    {
        QSettings settings(file, QSettings::IniFormat);
        DeviceMemory memory(settings);
        QVERIFY(!memory.any());
        memory.remember(2, u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s);
        memory.remember(5, u"/dev/ttyUSB9"_s); // no such Comm entry
        QVERIFY(memory.any());
    }
    // The next run finds it, and only it.
    QSettings settings(file, QSettings::IniFormat);
    const DeviceMemory memory(settings);
    QCOMPARE(memory.device(2), u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s);
    QCOMPARE(memory.device(1), QString());
    QCOMPARE(memory.device(5), QString());
    QCOMPARE(settings.allKeys(), QStringList{u"devices/comm2"_s});
}

QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
