// The command line: what each option gives, and the refusals.

#include "commandline.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpAndVersion();
    void portListing();
};

void TestCommandLine::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("devices"); // Comm 1 to 4
    QTest::addColumn<bool>("listPorts");
    QTest::addColumn<bool>("simulate");

    const QStringList defaults = {PortMap::defaultDevice(1), PortMap::defaultDevice(2), PortMap::defaultDevice(3),
                                  PortMap::defaultDevice(4)};
    QTest::newRow("no options") << QStringList{} << defaults << false << false;
    QTest::newRow("one port") << QStringList{u"--port"_s, u"3=/dev/ttyUSB0"_s}
                              << QStringList{defaults[0], defaults[1], u"/dev/ttyUSB0"_s, defaults[3]} << false
                              << false;
    QTest::newRow("with =") << QStringList{u"--port=2=/dev/pts/7"_s}
                            << QStringList{defaults[0], u"/dev/pts/7"_s, defaults[2], defaults[3]} << false << false;
    QTest::newRow("every port, the last word counts")
        << QStringList{u"--port"_s, u"1=/dev/a"_s, u"--port"_s, u"2=/dev/b"_s, u"--port"_s, u"3=/dev/c"_s,
                       u"--port"_s, u"4=/dev/d"_s, u"--port"_s, u"4=/dev/e"_s}
        << QStringList{u"/dev/a"_s, u"/dev/b"_s, u"/dev/c"_s, u"/dev/e"_s} << false << false;
    QTest::newRow("list") << QStringList{u"--list-ports"_s} << defaults << true << false;
    QTest::newRow("simulate") << QStringList{u"--simulate"_s} << defaults << false << true;
    QTest::newRow("simulate beside other ports")
        << QStringList{u"--simulate"_s, u"--port"_s, u"2=/dev/ttyACM0"_s}
        << QStringList{defaults[0], u"/dev/ttyACM0"_s, defaults[2], defaults[3]} << false << true;
}

void TestCommandLine::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, devices);
    QFETCH(bool, listPorts);
    QFETCH(bool, simulate);

    CommandLine commandLine;
    QCOMPARE(commandLine.parse(QStringList{u"cardtool"_s} + arguments), CommandLine::Outcome::Run);
    for (int port = 1; port <= 4; ++port)
        QCOMPARE(commandLine.options().portMap.device(port), devices[port - 1]);
    QCOMPARE(commandLine.options().listPorts, listPorts);
    QCOMPARE(commandLine.options().simulate, simulate);
    QVERIFY(commandLine.errorText().isEmpty());
}

void TestCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("saying"); // part of the message

    QTest::newRow("port 0") << QStringList{u"--port"_s, u"0=/dev/ttyS0"_s} << u"outside 1 to 4"_s;
    QTest::newRow("port 5") << QStringList{u"--port"_s, u"5=/dev/ttyS0"_s} << u"outside 1 to 4"_s;
    QTest::newRow("huge port") << QStringList{u"--port"_s, u"99999999999=/dev/x"_s} << u"outside 1 to 4"_s;
    QTest::newRow("no =") << QStringList{u"--port"_s, u"3"_s} << u"N=DEVICE"_s;
    QTest::newRow("no number") << QStringList{u"--port"_s, u"=/dev/x"_s} << u"N=DEVICE"_s;
    QTest::newRow("not a number") << QStringList{u"--port"_s, u"one=/dev/x"_s} << u"N=DEVICE"_s;
    QTest::newRow("no device") << QStringList{u"--port"_s, u"3="_s} << u"No device"_s;
    QTest::newRow("missing value") << QStringList{u"--port"_s} << u"--port"_s;
    QTest::newRow("unknown option") << QStringList{u"--baud"_s, u"9600"_s} << u"baud"_s;
    QTest::newRow("stray argument") << QStringList{u"COM1"_s} << u"COM1"_s;
    QTest::newRow("Comm 1 twice") << QStringList{u"--simulate"_s, u"--port"_s, u"1=/dev/ttyS0"_s}
                                  << u"--simulate"_s;
}

void TestCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, saying);
    CommandLine commandLine;
    QCOMPARE(commandLine.parse(QStringList{u"cardtool"_s} + arguments), CommandLine::Outcome::Error);
    QVERIFY2(commandLine.errorText().contains(saying), qPrintable(commandLine.errorText()));
}

void TestCommandLine::helpAndVersion()
{
    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--help"_s}), CommandLine::Outcome::Help);
    for (const QString &option : {u"--port"_s, u"N=DEVICE"_s, u"--list-ports"_s, u"--simulate"_s, u"--version"_s})
        QVERIFY2(commandLine.helpText().contains(option), qPrintable(option));
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"-h"_s}), CommandLine::Outcome::Help);
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--version"_s}), CommandLine::Outcome::Version);
    // With --help the mappings are not read.
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--help"_s, u"--port"_s, u"9=x"_s}), CommandLine::Outcome::Help);
}

void TestCommandLine::portListing()
{
    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--port"_s, u"2=/dev/ttyUSB3"_s}), CommandLine::Outcome::Run);
    const QString none = CommandLine::portListing({}, commandLine.options());
    QVERIFY(none.contains(u"(none found)"_s));
    QVERIFY(none.contains(u"Comm 2  /dev/ttyUSB3\n"_s));
    QVERIFY(none.contains(u"Comm 1  "_s + PortMap::defaultDevice(1) + u'\n'));

    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--simulate"_s, u"--list-ports"_s}), CommandLine::Outcome::Run);
    const QString simulated = CommandLine::portListing({}, commandLine.options());
    QVERIFY(simulated.contains(u"Comm 1  the simulated unit"_s));
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
