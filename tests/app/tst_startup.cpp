// How a run starts: the devices of the Comm entries from the defaults, the
// remembered choices and --port; the line settings and BCC length that --line
// and --bcc check in the Comm menu; and when the chooser comes up at once.

#include "app/commandline.h"
#include "link/devicememory.h"
#include "tests/support/fakeserialcontrol.h"
#include "ui/frmmain.h"
#include "tests/support/recordingboxes.h"
#include "app/startup.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Remembered = QMap<int, QString>;

// The parser expects the program name first, so it is put in front of the row's arguments. A
// refusal only logs a warning with the parser's error text and the options are returned all the
// same, so a mistyped row shows up as that warning followed by a failed comparison.
CommandLineOptions optionsOf(const QStringList &arguments)
{
    CommandLine commandLine;
    if (commandLine.parse(QStringList{u"cardtool"_s} + arguments) != CommandLine::Outcome::Run)
        qWarning("refused: %s", qPrintable(commandLine.errorText()));
    return commandLine.options();
}

} // namespace

// Qt Test calls init and cleanup around every data row, so each row starts with an empty settings
// file and sees nothing that an earlier row remembered.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startPortMap_data();
    void startPortMap();
    void offerChooser_data();
    void offerChooser();
    void startChoices_data();
    void startChoices();

private:
    void remember(const Remembered &remembered);

    // Each of these three is built on the one before it: the settings file lies in the directory
    // and the memory works on the settings.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<DeviceMemory> memory;
};

void TestStartup::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Naming the file and the INI format keeps the test in its own directory, away from the
    // settings of the user who runs it.
    settings = std::make_unique<QSettings>(dir->filePath(u"cardtool.conf"_s), QSettings::IniFormat);
    memory = std::make_unique<DeviceMemory>(*settings);
}

void TestStartup::cleanup()
{
    // Taken down in the reverse order of init. QSettings writes pending changes when it is
    // destroyed, so the directory must still exist at that point.
    memory.reset();
    settings.reset();
    dir.reset();
}

void TestStartup::remember(const Remembered &remembered)
{
    for (auto it = remembered.begin(); it != remembered.end(); ++it)
        memory->remember(it.key(), it.value());
}

void TestStartup::startPortMap_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Remembered>("remembered");
    // A zero-based list: Comm n is entry n - 1.
    QTest::addColumn<QStringList>("devices"); // Comm 1 to 4

    const QString stable = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s;
    QTest::newRow("defaults") << QStringList{} << Remembered{}
                              << QStringList{u"/dev/ttyS0"_s, u"/dev/ttyS1"_s, u"/dev/ttyS2"_s, u"/dev/ttyS3"_s};
    QTest::newRow("remembered") << QStringList{} << Remembered{{2, stable}}
                                << QStringList{u"/dev/ttyS0"_s, stable, u"/dev/ttyS2"_s, u"/dev/ttyS3"_s};
    // All three sources in one row. Comm 2 is both remembered and given by --port, and --port
    // wins; Comm 3 falls back to the memory, and Comm 1 to the default.
    QTest::newRow("--port goes first")
        << QStringList{u"--port"_s, u"2=/dev/ttyACM0"_s, u"--port"_s, u"4=/dev/ttyUSB4"_s}
        << Remembered{{2, stable}, {3, u"/dev/ttyUSB1"_s}}
        << QStringList{u"/dev/ttyS0"_s, u"/dev/ttyACM0"_s, u"/dev/ttyUSB1"_s, u"/dev/ttyUSB4"_s};
    // Naming the default device counts as a choice: /dev/ttyS1 for Comm 2 still beats the
    // remembered device.
    QTest::newRow("--port naming a default") << QStringList{u"--port"_s, u"2=/dev/ttyS1"_s} << Remembered{{2, stable}}
                                             << QStringList{u"/dev/ttyS0"_s, u"/dev/ttyS1"_s, u"/dev/ttyS2"_s,
                                                            u"/dev/ttyS3"_s};
}

void TestStartup::startPortMap()
{
    QFETCH(QStringList, arguments);
    QFETCH(Remembered, remembered);
    QFETCH(QStringList, devices);
    remember(remembered);
    const PortMap map = StartPortMap(optionsOf(arguments), *memory);
    for (int port = 1; port <= 4; ++port)
        QCOMPARE(map.device(port), devices[port - 1]);
    // Starting never writes to the memory.
    QCOMPARE(settings->allKeys().size(), remembered.size());
}

void TestStartup::offerChooser_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Remembered>("remembered");
    QTest::addColumn<bool>("offered");

    const QStringList asked = {u"--choose-device-if-unmapped"_s};
    QTest::newRow("not asked") << QStringList{} << Remembered{} << false;
    QTest::newRow("asked, nothing mapped") << asked << Remembered{} << true;
    // One remembered device, for whichever Comm number, is enough to keep the chooser away.
    QTest::newRow("asked, one remembered") << asked << Remembered{{3, u"/dev/ttyUSB0"_s}} << false;
    QTest::newRow("asked, --port") << asked + QStringList{u"--port"_s, u"1=/dev/ttyUSB0"_s} << Remembered{} << false;
    QTest::newRow("asked, simulated") << asked + QStringList{u"--simulate"_s} << Remembered{} << false;
}

void TestStartup::offerChooser()
{
    QFETCH(QStringList, arguments);
    QFETCH(Remembered, remembered);
    QFETCH(bool, offered);
    remember(remembered);
    QCOMPARE(OfferChooserAtStart(optionsOf(arguments), *memory), offered);
}

void TestStartup::startChoices_data()
{
    QTest::addColumn<QStringList>("arguments");
    // In the order of the menus list in startChoices, which looks up each expected name by
    // position.
    QTest::addColumn<QStringList>("checked"); // the checked entry of each value menu
    QTest::addColumn<QString>("status");      // once Comm 1 is open

    QTest::newRow("no options: the defaults")
        << QStringList{}
        << QStringList{u"menBaudrateValue_3"_s, u"menBitlengthValue_0"_s, u"menParityValue_0"_s,
                       u"menStopbitValue_0"_s, u"menBCClengthValue_0"_s}
        << u"Comm port status : opened\nComm 1 : 9600,e,7,1"_s;
    // The suffix is the zero-based place in the menu, not the value: 19200 is _4 and parity n is
    // _2. The BCC length was not asked for and stays at _0.
    QTest::newRow("--line 19200,n,8,2")
        << QStringList{u"--line"_s, u"19200,n,8,2"_s}
        << QStringList{u"menBaudrateValue_4"_s, u"menBitlengthValue_1"_s, u"menParityValue_2"_s,
                       u"menStopbitValue_1"_s, u"menBCClengthValue_0"_s}
        << u"Comm port status : opened\nComm 1 : 19200,n,8,2"_s;
    // The status line does not show the BCC length, so only the checked menu entry proves that
    // --bcc took effect.
    QTest::newRow("--bcc 2 --line 1200,o,7,1")
        << QStringList{u"--bcc"_s, u"2"_s, u"--line"_s, u"1200,o,7,1"_s}
        << QStringList{u"menBaudrateValue_0"_s, u"menBitlengthValue_0"_s, u"menParityValue_1"_s,
                       u"menStopbitValue_0"_s, u"menBCClengthValue_1"_s}
        << u"Comm port status : opened\nComm 1 : 1200,o,7,1"_s;
}

void TestStartup::startChoices()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, checked);
    QFETCH(QString, status);

    RecordingBoxes reporter;
    FakeSerialControl line;
    VirtualClock clock;
    VirtualEventPass pass(clock);
    // Declared after the fakes it is given, so it is destroyed before them.
    frmMain window(line, reporter, &clock, &pass);
    ApplyStartChoices(window.session(), optionsOf(arguments));

    const QStringList menus = {u"menBaudrateValue"_s, u"menBitlengthValue"_s, u"menParityValue"_s,
                               u"menStopbitValue"_s, u"menBCClengthValue"_s};
    for (const QString &name : menus) {
        QStringList on;
        // The anchors and the single digit pick just the value entries of one menu, not the action
        // named like the menu itself.
        for (QAction *entry : window.findChildren<QAction *>(QRegularExpression(u"^"_s + name + u"_\\d$"_s)))
            if (entry->isChecked())
                on << entry->objectName();
        // Comparing whole lists fails when no entry is checked as well as when two are.
        QCOMPARE(on, QStringList{checked[menus.indexOf(name)]});
    }
    // Nothing was opened by choosing; the port opens from the Comm menu with them.
    QVERIFY(!line.PortOpen());
    // The suffix is zero-based here too: this entry opens Comm 1.
    window.findChild<QAction *>(u"menCommNo_0"_s)->trigger();
    QCOMPARE(window.findChild<QLabel *>(u"labCommStatus"_s)->text(), status);
    QVERIFY(reporter.boxes.isEmpty());
}

// The window needs a full application object, hence not the guiless main.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
