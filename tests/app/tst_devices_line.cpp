// The device chooser and the remembered devices against the real serial
// control on pseudo-terminals: a pty chosen by a path with spaces opens and is
// remembered; what is no serial device, or is gone, is refused with a clear
// message, leaves the port closed and is not remembered; a remembered device
// that is missing is told so, and opens once it is back.

#include "app/commandline.h"
#include "link/devicelist.h"
#include "link/devicememory.h"
#include "ui/devicemenu.h"
#include "tests/support/fakeportlister.h"
#include "ui/frmmain.h"
#include "link/qtserialcontrol.h"
#include "tests/support/ptypair.h"
#include "tests/support/recordingboxes.h"
#include "app/startup.h"
#include "link/systemportlister.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

class TestDevicesLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choosingAPty();
    void refusedChoices_data();
    void refusedChoices();
    void rememberedDeviceMissing();

private:
    void startWindow();
    QAction *action(const QString &name) const { return window->findChild<QAction *>(name); }
    QString message() const { return window->findChild<QLabel *>(u"labMessage"_s)->text(); }
    QString status() const { return window->findChild<QLabel *>(u"labCommStatus"_s)->text(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<DeviceMemory> memory;
    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<SystemPortLister> lister;
    ManualDeviceWatcher *watcher = nullptr;
    std::unique_ptr<DeviceList> devices;
    std::unique_ptr<QtSerialControl> control;
    std::unique_ptr<frmMain> window;
    std::unique_ptr<DeviceMenu> menu;
};

void TestDevicesLine::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(dir->filePath(u"by-id"_s)));
    settings = std::make_unique<QSettings>(dir->filePath(u"cardtool.conf"_s), QSettings::IniFormat);
    memory = std::make_unique<DeviceMemory>(*settings);
    reporter = std::make_unique<RecordingBoxes>();
}

void TestDevicesLine::startWindow()
{
    // As cardtool starts: the remembered devices in the map, the system's ports in the list.
    lister = std::make_unique<SystemPortLister>(dir->filePath(u"by-id"_s));
    auto manual = std::make_unique<ManualDeviceWatcher>();
    watcher = manual.get();
    devices = std::make_unique<DeviceList>(*lister, std::move(manual));
    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s}), CommandLine::Outcome::Run);
    control = std::make_unique<QtSerialControl>(StartPortMap(commandLine.options(), *memory));
    window = std::make_unique<frmMain>(*control, *reporter);
    menu = std::make_unique<DeviceMenu>(*devices, *control, memory.get());
    window->addDeviceMenu(*menu);
}

void TestDevicesLine::cleanup()
{
    menu.reset();
    window.reset();
    control.reset();
    devices.reset();
    lister.reset();
    reporter.reset();
    memory.reset();
    settings.reset();
    dir.reset();
}

void TestDevicesLine::choosingAPty()
{
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    pty.releaseSlave(); // the tool opens it by its path
    const QString path = dir->filePath(u"card unit – Büro"_s);
    QVERIFY(QFile::link(pty.slavePath(), path));
    startWindow();
    menu->setAsk([&](QWidget *, int) { return std::optional<DeviceChoice>(DeviceChoice{3, path}); });

    action(u"menChooseDevice"_s)->trigger();
    QVERIFY2(reporter->boxes.isEmpty(), qPrintable(reporter->boxes.value(0).text));
    QVERIFY(control->PortOpen());
    QCOMPARE(control->device(), path);
    QCOMPARE(status(), u"Comm port status : opened\nComm 3 : 9600,e,7,1"_s);
    QCOMPARE(message(), u"Comm port open complete"_s);
    QCOMPARE(memory->device(3), path);
    QVERIFY(action(u"menCommNo_2"_s)->text().startsWith(u"Comm 3, "_s));
    QVERIFY(!action(u"menCommNo_2"_s)->text().endsWith(u"(missing)"_s));
    control->Output("hello");
    QCOMPARE(pty.readMaster(5), QByteArray("hello"));
}

void TestDevicesLine::refusedChoices_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // after "Cannot open PATH: "
    QTest::newRow("/dev/null") << u"null"_s
                               << u"it is not a serial device ("_s + QString::fromLocal8Bit(std::strerror(ENOTTY))
            + u')';
    QTest::newRow("regular file") << u"file"_s << u"it is a regular file, not a serial device"_s;
    QTest::newRow("folder") << u"folder"_s << u"it is a folder, not a serial device"_s;
    QTest::newRow("vanished by-id link") << u"vanished"_s << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("no such path") << u"missing"_s << QString::fromLocal8Bit(std::strerror(ENOENT));
}

void TestDevicesLine::refusedChoices()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString path = dir->filePath(u"not a port"_s);
    if (kind == u"null"_s) {
        path = u"/dev/null"_s;
    } else if (kind == u"file"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"vanished"_s) {
        path = dir->filePath(u"by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s);
        QVERIFY(QFile::link(dir->filePath(u"ttyUSB9"_s), path));
    }
    startWindow();
    menu->setAsk([&](QWidget *, int) { return std::optional<DeviceChoice>(DeviceChoice{2, path}); });

    action(u"menChooseDevice"_s)->trigger();
    QVERIFY(!control->PortOpen());
    QCOMPARE(status(), u"Comm port status : closed"_s);
    const QString description = u"Cannot open %1: %2"_s.arg(path, reason);
    QCOMPARE(reporter->boxes.size(), 1);
    QVERIFY2(reporter->boxes[0].text.startsWith(description + u'\n'), qPrintable(reporter->boxes[0].text));
    QCOMPARE(message(), u"Comm port setting error : "_s + reporter->boxes[0].text);
    // Nothing is kept of the choice: Comm 2 opens what it did, now and next time.
    QVERIFY(!memory->any());
    QCOMPARE(control->portMap().device(2), PortMap::defaultDevice(2));
    QVERIFY(window->findChild<QMenu *>(u"menPortOpen"_s)->menuAction()->isEnabled());
}

void TestDevicesLine::rememberedDeviceMissing()
{
    const QString stable = dir->filePath(u"by-id/usb-Card_Unit_RVK-if00-port0"_s);
    QVERIFY(QFile::link(dir->filePath(u"ttyUSB9"_s), stable));
    memory->remember(2, stable);
    startWindow();
    QCOMPARE(control->portMap().device(2), stable);
    QVERIFY(action(u"menCommNo_1"_s)->text().endsWith(u" (missing)"_s));

    // Opening it tells what is wrong, and keeps the choice for when it comes back.
    action(u"menCommNo_1"_s)->trigger();
    QVERIFY(!control->PortOpen());
    QCOMPARE(reporter->boxes.size(), 1);
    QVERIFY2(reporter->boxes[0].text.contains(stable + u" is a link to "_s + dir->filePath(u"ttyUSB9"_s)
                                              + u", which is gone"_s),
             qPrintable(reporter->boxes[0].text));
    QCOMPARE(memory->device(2), stable);

    // The device is back behind its stable name: available again, and it opens.
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    pty.releaseSlave(); // the tool opens it by its path
    QVERIFY(QFile::remove(stable));
    QVERIFY(QFile::link(pty.slavePath(), stable));
    watcher->fire();
    menu->showDevices(); // as opening the menu does
    QVERIFY2(!action(u"menCommNo_1"_s)->text().endsWith(u" (missing)"_s), qPrintable(action(u"menCommNo_1"_s)->text()));
    QCOMPARE(action(u"menCommNo_1"_s)->toolTip(), u"Comm 2 opens "_s + stable);
    action(u"menCommNo_1"_s)->trigger();
    QVERIFY(control->PortOpen());
    QCOMPARE(message(), u"Comm port open complete"_s);
    QCOMPARE(reporter->boxes.size(), 1);
}

QTEST_MAIN(TestDevicesLine)
#include "tst_devices_line.moc"
