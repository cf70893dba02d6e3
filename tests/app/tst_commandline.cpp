// The command line: what each option gives, and the refusals.

#include "app/commandline.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Tests CommandLine inside the test process: parse() returns an outcome, after which options(),
// errorText() or helpText() holds the details. No port is opened and no program is started, so the
// many forms of a value are cheap to try here; that the program turns these outcomes into output
// and exit codes is tested in tst_cardtool.cpp.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpAndVersion();
    void portListing();
    void lineAndBcc_data();
    void lineAndBcc();
    void portsGivenAndChooser();
    void portListingDetails();
    void portListingOfAHostileAdapter();
};

// Each row holds the arguments, the device expected for all four ports and the two flags. Listing
// all four shows that a mapping changes its own port and no other.
void TestCommandLine::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("devices"); // Comm 1 to 4
    QTest::addColumn<bool>("listPorts");
    QTest::addColumn<bool>("simulate");

    // Asked from PortMap and not written out, so these rows stay right if the defaults change. The
    // list counts from 0: defaults[2] belongs to Comm 3.
    const QStringList defaults = {PortMap::defaultDevice(1), PortMap::defaultDevice(2), PortMap::defaultDevice(3),
                                  PortMap::defaultDevice(4)};
    QTest::newRow("no options") << QStringList{} << defaults << false << false;
    QTest::newRow("one port") << QStringList{u"--port"_s, u"3=/dev/ttyUSB0"_s}
                              << QStringList{defaults[0], defaults[1], u"/dev/ttyUSB0"_s, defaults[3]} << false
                              << false;
    // Two equals signs: the first separates the option from its value, the second splits the value
    // "2=/dev/pts/7" into port and device.
    QTest::newRow("with =") << QStringList{u"--port=2=/dev/pts/7"_s}
                            << QStringList{defaults[0], u"/dev/pts/7"_s, defaults[2], defaults[3]} << false << false;
    // Port 4 is given twice, as /dev/d and then /dev/e, and the later one is kept. A repeated port
    // is not an error.
    QTest::newRow("every port, the last word counts")
        << QStringList{u"--port"_s, u"1=/dev/a"_s, u"--port"_s, u"2=/dev/b"_s, u"--port"_s, u"3=/dev/c"_s,
                       u"--port"_s, u"4=/dev/d"_s, u"--port"_s, u"4=/dev/e"_s}
        << QStringList{u"/dev/a"_s, u"/dev/b"_s, u"/dev/c"_s, u"/dev/e"_s} << false << false;
    QTest::newRow("list") << QStringList{u"--list-ports"_s} << defaults << true << false;
    // --simulate only sets its flag. The map still holds the default device for Comm 1, so code
    // that opens ports has to look at the flag as well.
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
    // The first string is the program's name, as in argv; without it the first real option would
    // be taken for the name and skipped.
    QCOMPARE(commandLine.parse(QStringList{u"cardtool"_s} + arguments), CommandLine::Outcome::Run);
    // Ports count from 1 and the list from 0, hence the port - 1.
    for (int port = 1; port <= 4; ++port)
        QCOMPARE(commandLine.options().portMap.device(port), devices[port - 1]);
    QCOMPARE(commandLine.options().listPorts, listPorts);
    QCOMPARE(commandLine.options().simulate, simulate);
    // An accepted command line leaves no error text behind.
    QVERIFY(commandLine.errorText().isEmpty());
}

void TestCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("saying"); // part of the message

    QTest::newRow("port 0") << QStringList{u"--port"_s, u"0=/dev/ttyS0"_s} << u"outside 1 to 4"_s;
    QTest::newRow("port 5") << QStringList{u"--port"_s, u"5=/dev/ttyS0"_s} << u"outside 1 to 4"_s;
    // 99999999999 does not fit a 32-bit int. It must still be reported as a port out of range, not
    // as a value of the wrong form.
    QTest::newRow("huge port") << QStringList{u"--port"_s, u"99999999999=/dev/x"_s} << u"outside 1 to 4"_s;
    QTest::newRow("no =") << QStringList{u"--port"_s, u"3"_s} << u"N=DEVICE"_s;
    // An empty or non-numeric port is a mistake of form, so the message shows N=DEVICE; a number
    // outside the range gets the message about 1 to 4.
    QTest::newRow("no number") << QStringList{u"--port"_s, u"=/dev/x"_s} << u"N=DEVICE"_s;
    QTest::newRow("not a number") << QStringList{u"--port"_s, u"one=/dev/x"_s} << u"N=DEVICE"_s;
    QTest::newRow("no device") << QStringList{u"--port"_s, u"3="_s} << u"No device"_s;
    QTest::newRow("missing value") << QStringList{u"--port"_s} << u"--port"_s;
    QTest::newRow("unknown option") << QStringList{u"--baud"_s, u"9600"_s} << u"baud"_s;
    QTest::newRow("stray argument") << QStringList{u"COM1"_s} << u"COM1"_s;
    // --replay and the three text options further down make sense only beside another option, and
    // their messages name the one that is missing.
    QTest::newRow("replay without simulate") << QStringList{u"--replay"_s, u"session.jsonl"_s}
                                             << u"--replay goes with --simulate"_s;
    // "--replay=" does give a value, an empty one. --simulate is present so that the refusal is
    // about the file name and not about the missing partner.
    QTest::newRow("replay without a file") << QStringList{u"--simulate"_s, u"--replay="_s} << u"file name is empty"_s;
    QTest::newRow("text without a trace") << QStringList{u"--text"_s} << u"--text goes with --show-trace FILE"_s;
    QTest::newRow("explain without a trace") << QStringList{u"--explain"_s} << u"--explain goes with --show-trace"_s;
    QTest::newRow("step without a trace") << QStringList{u"--step"_s, u"Read"_s} << u"--step goes with --show-trace"_s;
    QTest::newRow("empty step") << QStringList{u"--show-trace"_s, u"t.jsonl"_s, u"--step="_s} << u"--step: the text is empty"_s;
    QTest::newRow("Comm 1 twice") << QStringList{u"--simulate"_s, u"--port"_s, u"1=/dev/ttyS0"_s}
                                  << u"--simulate"_s;
    // The message repeats the value as typed and lists the rates that are allowed, so a valid rate
    // that the menu does not offer is refused as well.
    QTest::newRow("line: baud not in the menu") << QStringList{u"--line"_s, u"115200,n,8,1"_s}
                                                << u"--line 115200,n,8,1: the baud rate is 1200, 2400, 4800, 9600 or 19200"_s;
    QTest::newRow("line: parity") << QStringList{u"--line"_s, u"9600,x,7,1"_s}
                                  << u"--line 9600,x,7,1: the parity is e, o or n, not \"x\""_s;
    QTest::newRow("line: mark parity") << QStringList{u"--line"_s, u"9600,m,7,1"_s} << u"the parity is e, o or n"_s;
    QTest::newRow("line: data bits") << QStringList{u"--line"_s, u"9600,e,5,1"_s} << u"the data bits are 7 or 8"_s;
    QTest::newRow("line: stop bits") << QStringList{u"--line"_s, u"9600,e,7,1.5"_s} << u"the stop bits are 1 or 2"_s;
    // Too few, too many or empty fields are answered with the expected form, before a single field
    // is judged.
    QTest::newRow("line: too few fields") << QStringList{u"--line"_s, u"9600,e,7"_s} << u"BAUD,PARITY,DATA,STOP"_s;
    QTest::newRow("line: too many fields") << QStringList{u"--line"_s, u"9600,e,7,1,1"_s} << u"BAUD,PARITY,DATA,STOP"_s;
    QTest::newRow("line: empty") << QStringList{u"--line="_s} << u"BAUD,PARITY,DATA,STOP"_s;
    // Number conversion commonly accepts a leading plus, so "+9600" has to be refused on purpose:
    // the text itself must be one of the listed rates.
    QTest::newRow("line: signed baud") << QStringList{u"--line"_s, u"+9600,e,7,1"_s} << u"the baud rate"_s;
    QTest::newRow("line: missing value") << QStringList{u"--line"_s} << u"--line"_s;
    // --bcc takes the length the user sees, 1 or 2. The index kept in the options is one less, so
    // 0 is a valid index but not a valid value.
    QTest::newRow("bcc 0") << QStringList{u"--bcc"_s, u"0"_s}
                           << u"--bcc 0: the BCC length is 1 (1 byte) or 2 (2 byte + CR)"_s;
    QTest::newRow("bcc 3") << QStringList{u"--bcc"_s, u"3"_s} << u"--bcc 3"_s;
    QTest::newRow("bcc word") << QStringList{u"--bcc=two"_s} << u"--bcc two"_s;
    // The option with its value given as empty (a bare option is the parser's own refusal).
    QTest::newRow("trace: empty file name") << QStringList{u"--trace="_s} << u"--trace: the file name is empty"_s;
    QTest::newRow("show-trace: empty file name") << QStringList{u"--show-trace="_s}
                                                 << u"--show-trace: the file name is empty"_s;
}

void TestCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, saying);
    CommandLine commandLine;
    QCOMPARE(commandLine.parse(QStringList{u"cardtool"_s} + arguments), CommandLine::Outcome::Error);
    // A part of the message is enough here; the whole text is printed when it does not match.
    QVERIFY2(commandLine.errorText().contains(saying), qPrintable(commandLine.errorText()));
}

void TestCommandLine::helpAndVersion()
{
    // One object is parsed several times in a row. The outcome must depend on the latest arguments
    // alone.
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
    // The ports found are passed in as a list, so the listing can be tested without hardware. An
    // empty list still gives a line, "(none found)", and the Comm lines follow it.
    const QString none = CommandLine::portListing({}, commandLine.options());
    QVERIFY(none.contains(u"(none found)"_s));
    // The line end is part of the text looked for, so a longer device name would not match.
    QVERIFY(none.contains(u"Comm 2  /dev/ttyUSB3\n"_s));
    QVERIFY(none.contains(u"Comm 1  "_s + PortMap::defaultDevice(1) + u'\n'));

    // The second parse replaces the options of the first, so Comm 1 is now described as the
    // simulated unit and no longer by its default device.
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--simulate"_s, u"--list-ports"_s}), CommandLine::Outcome::Run);
    const QString simulated = CommandLine::portListing({}, commandLine.options());
    QVERIFY(simulated.contains(u"Comm 1  the simulated unit"_s));
}

void TestCommandLine::lineAndBcc_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The order here is not that of the option: --line takes baud, parity, data, stop, while these
    // indexes are baud, bits, parity, stop.
    QTest::addColumn<QList<int>>("lineIndexes"); // baud, bits, parity, stop; empty: no --line
    QTest::addColumn<int>("bccIndex");           // -1: no --bcc

    QTest::newRow("neither") << QStringList{} << QList<int>{} << -1;
    // The rates are 1200, 2400, 4800, 9600 and 19200, so 9600 has index 3. Seven bits, even parity
    // and one stop bit are the first entries of their lists and give 0. The row also shows that
    // giving the defaults still counts as giving --line.
    QTest::newRow("the defaults") << QStringList{u"--line"_s, u"9600,e,7,1"_s} << QList<int>{3, 0, 0, 0} << -1;
    // 19200 is index 4, 8 bits index 1, parity n index 2 after e and o, and 2 stop bits index 1.
    QTest::newRow("every other entry") << QStringList{u"--line"_s, u"19200,n,8,2"_s} << QList<int>{4, 1, 2, 1} << -1;
    // A capital O means the same as o, odd parity, index 1.
    QTest::newRow("odd, capital letter") << QStringList{u"--line=1200,O,7,1"_s} << QList<int>{0, 0, 1, 0} << -1;
    // The later --line replaces the earlier one as a whole: 4800 gives 2, 8 bits 1, e 0 and 1 stop
    // bit 0, with nothing left of 1200,o,7,1.
    QTest::newRow("last word counts")
        << QStringList{u"--line"_s, u"1200,o,7,1"_s, u"--line"_s, u"4800,e,8,1"_s} << QList<int>{2, 1, 0, 0} << -1;
    QTest::newRow("bcc 1") << QStringList{u"--bcc"_s, u"1"_s} << QList<int>{} << 0;
    QTest::newRow("bcc 2 with a line") << QStringList{u"--bcc=2"_s, u"--line"_s, u"2400,e,7,2"_s}
                                       << QList<int>{1, 0, 0, 1} << 1;
}

void TestCommandLine::lineAndBcc()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, lineIndexes);
    QFETCH(int, bccIndex);
    CommandLine commandLine;
    QCOMPARE(commandLine.parse(QStringList{u"cardtool"_s} + arguments), CommandLine::Outcome::Run);
    const CommandLineOptions &options = commandLine.options();
    // Tells "not given" from "given with the defaults", a difference the indexes alone could not
    // show.
    QCOMPARE(options.line.has_value(), !lineIndexes.isEmpty());
    if (options.line) {
        // The extra brackets are needed: the preprocessor would otherwise take the commas inside
        // the braces as separators of the macro's arguments.
        QCOMPARE((QList<int>{options.line->baudrateIndex, options.line->bitlengthIndex, options.line->parityIndex,
                             options.line->stopbitIndex}),
                 lineIndexes);
    }
    // An unset index is read as -1, which no valid length gives: 1 becomes 0 and 2 becomes 1.
    QCOMPARE(options.bccLengthIndex.value_or(-1), bccIndex);
}

void TestCommandLine::portsGivenAndChooser()
{
    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--port"_s, u"3=/dev/a"_s, u"--port"_s, u"1=/dev/b"_s, u"--port"_s,
                                u"3=/dev/c"_s}),
             CommandLine::Outcome::Run);
    // Given as 3, 1, 3, the ports are kept in the order of their first mention and without
    // repeats, so the result is 3, 1.
    QCOMPARE(commandLine.options().portsGiven, (QList<int>{3, 1}));
    QVERIFY(!commandLine.options().chooseDeviceIfUnmapped);
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--choose-device-if-unmapped"_s}), CommandLine::Outcome::Run);
    QVERIFY(commandLine.options().chooseDeviceIfUnmapped);
    // A new parse starts from an empty list; ports of the earlier call must not remain.
    QVERIFY(commandLine.options().portsGiven.isEmpty());

    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--help"_s}), CommandLine::Outcome::Help);
    for (const QString &option : {u"--line <BAUD,PARITY,DATA,STOP>"_s, u"--bcc <1|2>"_s,
                                  u"--choose-device-if-unmapped"_s})
        QVERIFY2(commandLine.helpText().contains(option), qPrintable(option));
}

// The listing goes to a terminal, so control characters in these strings must come out as visible
// text: a byte such as escape as <1B>, and the right-to-left override, which would reorder the
// line on screen, as <U+202E>.
void TestCommandLine::portListingOfAHostileAdapter()
{
    // A USB device's descriptor strings are whatever its maker wrote.
    SerialPortEntry adapter;
    adapter.systemLocation = u"/dev/ttyUSB0"_s;
    adapter.stableName = u"/dev/serial/by-id/usb-\x1B[2J-port0"_s;
    adapter.description = u"UART\x1B]0;pwned\x07"_s;
    adapter.manufacturer = u"\u202EITDF"_s;
    // The line break followed by two spaces imitates a port line of its own. Printed as <0D><0A>,
    // it stays inside the adapter's single line.
    adapter.serialNumber = u"A1\r\n  /dev/ttyS9  busy"_s;
    adapter.busy = true;
    adapter.busyBy = u"\x1B[8mminicom (pid 4242)"_s;
    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s}), CommandLine::Outcome::Run);
    const QString listing = CommandLine::portListing({adapter}, commandLine.options());
    // Sections count from 0 and section 0 is the heading, so 1 to 2 are the adapter's two lines. A
    // line break let through would shift them and fail the comparison.
    QCOMPARE(listing.section(u'\n', 1, 2),
             u"  /dev/ttyUSB0  UART<1B>]0;pwned<07>, <U+202E>ITDF, serial number A1<0D><0A>  /dev/ttyS9  busy, "
             "busy: <1B>[8mminicom (pid 4242)\n"
             "    also /dev/serial/by-id/usb-<1B>[2J-port0"_s);
}

void TestCommandLine::portListingDetails()
{
    SerialPortEntry adapter;
    adapter.systemLocation = u"/dev/ttyUSB0"_s;
    adapter.stableName = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s;
    adapter.description = u"FT232R USB UART"_s;
    adapter.manufacturer = u"FTDI"_s;
    adapter.serialNumber = u"A1"_s;
    // The ids are printed as four hex digits each, with leading zeros: 0x0403 and 0x6001 give
    // "0403:6001".
    adapter.hasIds = true;
    adapter.vendorId = 0x0403;
    adapter.productId = 0x6001;
    adapter.busy = true;
    adapter.busyBy = u"minicom (pid 4242)"_s;
    // Only the path is set, so its line must end right after the path, with no separators left
    // over from the empty fields and no "also" line.
    SerialPortEntry plain;
    plain.systemLocation = u"/dev/ttyS0"_s;

    CommandLine commandLine;
    QCOMPARE(commandLine.parse({u"cardtool"_s}), CommandLine::Outcome::Run);
    // The full text is compared, so the order of the fields, the indents and the default devices
    // of all four ports are fixed here.
    QCOMPARE(CommandLine::portListing({adapter, plain}, commandLine.options()),
             u"Serial ports of this system:\n"
             "  /dev/ttyUSB0  FT232R USB UART, FTDI, 0403:6001, serial number A1, busy: minicom (pid 4242)\n"
             "    also /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0\n"
             "  /dev/ttyS0\n"
             "The Comm menu opens:\n"
             "  Comm 1  /dev/ttyS0\n"
             "  Comm 2  /dev/ttyS1\n"
             "  Comm 3  /dev/ttyS2\n"
             "  Comm 4  /dev/ttyS3\n"_s);
}

// No application object is created, so parse() and portListing() have to work without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
