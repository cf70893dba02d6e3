// The built cardtool program: its options, what it prints, and its exit codes.

#include "tests/support/programrun.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Where the program keeps the devices chosen in the window: never the
// user's own settings while testing.
QString configHome()
{
    // The folder is created on the first call and kept until the test program exits, so separate
    // calls return the same path. rememberedDevicesListed() needs that: it writes a settings file
    // here and a later run of the program must find it.
    static QTemporaryDir dir;
    return dir.path();
}

// Runs the program to its end. The limit only guards against a hang; the
// program answers these options at once.
ProgramResult runCardtool(const QStringList &arguments,
                          const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
{
    // The insert replaces an XDG_CONFIG_HOME already present in the base. An environment from
    // offscreen() therefore keeps its platform here but gets the shared settings folder; only a
    // process started without this helper uses the folder given to offscreen().
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    return ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), arguments, 120000, environment);
}

// The window's platform without a display, and settings of the test's own.
QProcessEnvironment offscreen(const QTemporaryDir &config)
{
    // Starts from the system's environment so that PATH, library paths and the like still reach
    // the program. Qt's offscreen platform lets windows be created with no display server, so a
    // test can tell "no window wanted" from "no window possible".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    return environment;
}

// Writes the bytes as they are: without the Text flag no line ending is translated. The QFile is
// closed when the helper returns, so the content is on disk before the program is started. A
// failed QVERIFY returns from this helper only; the calling test goes on to its next statement,
// already marked as failed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// One complete sent record. The raw string cannot hold an escape, so the line end is a separate
// literal joined to it. Printed as text the record gives "SD:05".
const QByteArray goodLine = R"({"time":5,"direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"})" "\n";

} // namespace

// Tests the program from outside, through its arguments, environment, two output streams and exit
// code. QtTest calls a slot ending in _data first and then runs the slot of the same name once per
// row. The codes expected here are 0 for success, 1 when a window or a saved trace cannot be had
// in full, and 2 when the options or the trace file to write are refused.
class TestCardtool : public QObject {
    Q_OBJECT

private slots:
    void help();
    void version();
    void listPorts_data();
    void listPorts();
    void badValues_data();
    void badValues();
    void noDisplay();
    void traceFileThatCannotBeWritten();
    void showTraceWithNothingReadable_data();
    void showTraceWithNothingReadable();
    void showTraceShowsTheGoodLines();
    void showTraceAsText_data();
    void showTraceAsText();
    void showTraceAsTextUpToABadLine();
    void rememberedDevicesListed();
};

void TestCardtool::noDisplay()
{
    // Over ssh, with no display: one line that says why and what to do, exit 1
    // (not Qt's abort).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three have to go. A test machine often sets QT_QPA_PLATFORM itself, and with that left
    // in place the window could open and the program would not end.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    // No arguments means the window is wanted, which is the case that needs a display.
    const ProgramResult run = runCardtool({}, environment);
    QCOMPARE(run.exitCode, 1);
    // Exactly one line end: a second line, such as a message of Qt's own, fails the test.
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.err.contains(u"DISPLAY"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"--list-ports"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"cardunit-sim"_s), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestCardtool::help()
{
    const ProgramResult run = runCardtool({u"--help"_s});
    QCOMPARE(run.exitCode, 0);
    // The names are checked together with their value placeholders, so renaming a placeholder in
    // the help text fails here too.
    for (const QString &option : {u"--port <N=DEVICE>"_s, u"--list-ports"_s, u"--simulate"_s, u"--version"_s,
                                  u"--help"_s, u"--line <BAUD,PARITY,DATA,STOP>"_s, u"--bcc <1|2>"_s,
                                  u"--choose-device-if-unmapped"_s, u"--trace <FILE>"_s, u"--show-trace <FILE>"_s})
        QVERIFY2(run.out.contains(option), qPrintable(run.out));
}

void TestCardtool::version()
{
    const ProgramResult run = runCardtool({u"--version"_s});
    QCOMPARE(run.exitCode, 0);
    // The whole output is compared, so this text has to change together with the program's
    // version.
    QCOMPARE(run.out, u"cardtool 1.0.0\n"_s);
}

// Each row gives the arguments and some complete lines that the listing must contain, with their
// two leading spaces. Without a mapping Comm N opens /dev/ttyS(N-1): Comm 1 is ttyS0 and Comm 4 is
// ttyS3.
void TestCardtool::listPorts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("defaults") << QStringList{u"--list-ports"_s}
                              << QStringList{u"  Comm 1  /dev/ttyS0"_s, u"  Comm 4  /dev/ttyS3"_s};
    // Mapping Comm 2 must leave the default of Comm 1 alone, so both lines are expected.
    QTest::newRow("mapped") << QStringList{u"--port"_s, u"2=/dev/ttyUSB5"_s, u"--list-ports"_s}
                            << QStringList{u"  Comm 1  /dev/ttyS0"_s, u"  Comm 2  /dev/ttyUSB5"_s};
    QTest::newRow("simulated") << QStringList{u"--simulate"_s, u"--list-ports"_s}
                               << QStringList{u"  Comm 1  the simulated unit (a pseudo-terminal made at start)"_s};
}

void TestCardtool::listPorts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const ProgramResult run = runCardtool(arguments);
    QCOMPARE(run.exitCode, 0);
    // The lines between this heading and the Comm lines depend on the machine's own ports, so the
    // full output cannot be compared.
    QVERIFY(run.out.startsWith(u"Serial ports of this system:\n"_s));
    // Split into lines because contains() on a list compares whole elements: "  Comm 1
    // /dev/ttyS0" would not be satisfied by a line that merely begins with it.
    const QStringList printed = run.out.split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(printed.contains(line), qPrintable(run.out));
}

// Rows of arguments that must be refused, with a part of the message that tells which refusal it
// was. Where only the option's name is expected, as for a missing value, the rest of the wording
// is left open.
void TestCardtool::badValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("saying");
    QTest::newRow("port 5") << QStringList{u"--port"_s, u"5=/dev/ttyS0"_s} << u"outside 1 to 4"_s;
    QTest::newRow("no =") << QStringList{u"--port"_s, u"3"_s} << u"N=DEVICE"_s;
    QTest::newRow("no device") << QStringList{u"--port"_s, u"3="_s} << u"No device"_s;
    QTest::newRow("missing value") << QStringList{u"--port"_s} << u"--port"_s;
    QTest::newRow("unknown option") << QStringList{u"--fast"_s} << u"fast"_s;
    QTest::newRow("stray argument") << QStringList{u"COM1"_s} << u"COM1"_s;
    // The first "=" ends the option's name and the second belongs to the value, which is
    // "1=/dev/ttyS0". It clashes because --simulate already takes Comm 1.
    QTest::newRow("Comm 1 twice") << QStringList{u"--simulate"_s, u"--port=1=/dev/ttyS0"_s} << u"--simulate"_s;
    QTest::newRow("--trace without its file") << QStringList{u"--trace"_s} << u"--trace"_s;
    // The named file is never created by the test. The clash of options must be found before the
    // file is looked at, otherwise the message would be about reading it and the exit code would
    // be 1.
    QTest::newRow("a saved trace with a simulated unit") << QStringList{u"--show-trace=t.jsonl"_s, u"--simulate"_s}
                                                         << u"--show-trace opens no port"_s;
    QTest::newRow("a saved trace with a trace file") << QStringList{u"--show-trace=t.jsonl"_s, u"--trace=u.jsonl"_s}
                                                     << u"--show-trace opens no port"_s;
    // A bad value is refused before anything is listed or started.
    QTest::newRow("with --list-ports") << QStringList{u"--list-ports"_s, u"--port"_s, u"0=/dev/x"_s}
                                       << u"outside 1 to 4"_s;
    QTest::newRow("line: baud") << QStringList{u"--line"_s, u"9601,e,7,1"_s} << u"--line 9601,e,7,1: the baud rate"_s;
    QTest::newRow("line: form") << QStringList{u"--line"_s, u"9600"_s} << u"BAUD,PARITY,DATA,STOP"_s;
    // The line settings are checked even when the unit is simulated; here 9 data bits are refused.
    QTest::newRow("line with --simulate") << QStringList{u"--simulate"_s, u"--line"_s, u"9600,e,9,1"_s}
                                          << u"the data bits are 7 or 8"_s;
    QTest::newRow("bcc") << QStringList{u"--bcc"_s, u"3"_s} << u"--bcc 3"_s;
    QTest::newRow("bcc missing value") << QStringList{u"--bcc"_s} << u"--bcc"_s;
}

void TestCardtool::badValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, saying);
    const ProgramResult run = runCardtool(arguments);
    // Exit code 2 keeps a wrong call apart from the 1 given when a trace has nothing readable, so
    // a script can tell the two apart.
    QCOMPARE(run.exitCode, 2);
    // Errors go to standard error alone, so output piped onward stays empty.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith(u"cardtool: "_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(saying), qPrintable(run.err));
    QVERIFY(run.err.contains(u"--help"_s));
}

void TestCardtool::traceFileThatCannotBeWritten()
{
    // A clear error at start and exit 2: no window, no simulated unit, no port.
    QTemporaryDir config;
    // The parent folder is not created, so opening the file for writing fails whatever rights the
    // user has.
    const QString path = config.filePath(u"no-such-folder/trace.jsonl"_s);
    const ProgramResult run = runCardtool({u"--simulate"_s, u"--trace"_s, path}, offscreen(config));
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    // The comparison stops after the colon, since the system's reason that follows can differ in
    // wording and language.
    QVERIFY2(run.err.contains(u"cardtool: cannot write the trace to "_s + path + u": "_s), qPrintable(run.err));
}

void TestCardtool::showTraceWithNothingReadable_data()
{
    QTest::addColumn<QByteArray>("content"); // no file at all when null
    QTest::addColumn<QString>("saying");     // after the file's name
    // A null QByteArray stands for "write no file", while QByteArray("") in the next row is empty
    // but not null and gives a file of zero bytes. Replacing one with the other would swap the two
    // cases.
    QTest::newRow("no such file") << QByteArray() << u": cannot be read: "_s;
    QTest::newRow("empty") << QByteArray("") << u": no trace records in it"_s;
    QTest::newRow("the monitor's text, not JSON Lines") << QByteArray("SD:05\r\nRD:06\r\n") << u":1: not JSON: "_s;
    // Characters of the hex text are counted from 1: in "0X" the 0 is character 1 and the X is
    // character 2.
    QTest::newRow("bad hex on the first line")
        << QByteArray(R"({"time":5,"direction":"sent","bytes":"0X"})" "\n" ) << u":1: \"bytes\" is not hex: 'X' at character 2"_s;
    // There is no line end after the broken record, which is what makes the message say "cut off"
    // instead of plain "not JSON".
    QTest::newRow("truncated first line") << QByteArray(R"({"time":5,"direc)") << u":1: cut off: the last line ends in the middle of a record (not JSON: "_s;
}

void TestCardtool::showTraceWithNothingReadable()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, saying);
    QTemporaryDir config;
    const QString path = config.filePath(u"trace.jsonl"_s);
    if (!content.isNull())
        writeFile(path, content);
    // It ends by itself: no window was opened.
    const ProgramResult run = runCardtool({u"--show-trace"_s, path}, offscreen(config));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // Only the start is compared, because a reason from the system or the JSON parser may follow.
    QVERIFY2(run.err.startsWith(u"cardtool: "_s + path + saying), qPrintable(run.err));
}

void TestCardtool::showTraceShowsTheGoodLines()
{
    // Two good lines, then a bad one: the error names the line, and the
    // window shows the two (it stays up until closed).
    QTemporaryDir config;
    const QString path = config.filePath(u"trace.jsonl"_s);
    writeFile(path, goodLine + goodLine + "{\"time\":7,\"direction\":\"sideways\",\"bytes\":\"06\"}\n");
    // Started directly, not through runCardtool(), because the program is expected to stay up and
    // would only run into the limit there. Being declared after config, the process object is
    // destroyed before the settings folder is removed.
    ProgramRun process(QStringLiteral(CARDTOOL_PROGRAM), {u"--show-trace"_s, path});
    process.setEnvironment(offscreen(config));
    QVERIFY(process.start(60000));
    const QByteArray saying = (path + u":3: \"direction\" is not one of sent, received, verdict"_s).toLocal8Bit();
    // Waiting for the message first proves that the file has been read to its bad third line. Only
    // then does the next check mean something: a program still running merely because it is slow
    // to start would pass it as well.
    QVERIFY(process.waitForError(saying, 20000));
    QVERIFY(!process.waitForEnd(1000)); // the window is up
}

namespace {

// A run's trace: two steps, the first failed, a note that tries to clear the screen.
const QByteArray runTrace =
    R"({"format":"cardtool-trace","version":1,"line":"9600,e,7,1","bcc":1})" "\n"
    R"({"time":0,"direction":"verdict","bytes":"","step":"start","title":"1 Reset","ordinal":1})" "\n"
    R"({"time":5,"direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"})" "\n"
    R"({"time":95,"direction":"received","bytes":"15","note":"\u001b[2J<NAK> refused"})" "\n"
    R"({"time":96,"direction":"verdict","bytes":"","step":"end","title":"1 Reset","ordinal":1,"result":"fail","outcome":"nak","problems":["expected ok, got nak"]})" "\n"
    R"({"time":200,"direction":"verdict","bytes":"","step":"start","title":"2 Read","ordinal":2})" "\n"
    R"({"time":205,"direction":"sent","bytes":"05","note":"<ENQ> attempt 1 of 3"})" "\n"
    R"({"time":295,"direction":"received","bytes":"06","note":"<ACK>"})" "\n"
    R"({"time":296,"direction":"verdict","bytes":"","step":"end","title":"2 Read","ordinal":2,"result":"pass"})" "\n";

// Removes the same three variables as noDisplay(). There the program gives up; with --show-trace
// it has to print the trace as text instead.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    return environment;
}

} // namespace

void TestCardtool::showTraceAsText_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("printed");
    // The format line and the notes are left out of the plain text. A sent record becomes "SD:"
    // with its bytes, a received one "RD:", and a verdict becomes the start or end of its step,
    // with the outcome in brackets when the record has one.
    const QString plain = u"---- step 1 Reset started ----\n"
                          "SD:05\n"
                          "RD:15\n"
                          "---- step 1 Reset ended: fail (nak) ----\n"
                          "---- step 2 Read started ----\n"
                          "SD:05\n"
                          "RD:06\n"
                          "---- step 2 Read ended: pass ----\n"_s;
    // No option asks for text here; the missing display alone selects it.
    QTest::newRow("no display") << QStringList() << false << plain;
    QTest::newRow("--text on a desktop") << QStringList{u"--text"_s} << true << plain;
    // --explain selects text by itself, even where a window could open. It adds notes and
    // problems, indented by three spaces. The escape character in the note is printed as <1B>, so
    // the terminal shows it instead of obeying it.
    QTest::newRow("explained") << QStringList{u"--explain"_s} << true
                               << u"---- step 1 Reset started ----\n"
                                  "SD:05\n"
                                  "   <ENQ> attempt 1 of 3\n"
                                  "RD:15\n"
                                  "   <1B>[2J<NAK> refused\n"
                                  "---- step 1 Reset ended: fail (nak) ----\n"
                                  "   expected ok, got nak\n"
                                  "---- step 2 Read started ----\n"
                                  "SD:05\n"
                                  "   <ENQ> attempt 1 of 3\n"
                                  "RD:06\n"
                                  "   <ACK>\n"
                                  "---- step 2 Read ended: pass ----\n"_s;
    // "read" finds the step titled "2 Read": case does not matter and the number may be left out.
    QTest::newRow("one step") << QStringList{u"--step"_s, u"read"_s} << false
                              << u"---- step 2 Read started ----\n"
                                 "SD:05\n"
                                 "RD:06\n"
                                 "---- step 2 Read ended: pass ----\n"_s;
    // A name that matches no step is no error: nothing is printed and the exit code stays 0.
    QTest::newRow("no step of that name") << QStringList{u"--text"_s, u"--step=Eject"_s} << true << QString();
}

void TestCardtool::showTraceAsText()
{
    // Over SSH or in a CI log: the viewer's lines on standard output.
    QFETCH(QStringList, options);
    QFETCH(bool, display);
    QFETCH(QString, printed);
    QTemporaryDir config;
    const QString path = config.filePath(u"run.jsonl"_s);
    writeFile(path, runTrace);
    const ProgramResult run =
        runCardtool(QStringList{u"--show-trace"_s, path} + options, display ? offscreen(config) : withoutDisplay());
    // Standard error is compared first, so a run that fails shows its own message in the test log
    // and not just a wrong exit code.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, printed);
    QCOMPARE(run.exitCode, 0);
}

void TestCardtool::showTraceAsTextUpToABadLine()
{
    // The good lines, then the bad one named on standard error, exit 1.
    QTemporaryDir config;
    const QString path = config.filePath(u"trace.jsonl"_s);
    writeFile(path, goodLine + goodLine + "{\"time\":7,\"direction\":\"sideways\",\"bytes\":\"06\"}\n" + goodLine);
    const ProgramResult run = runCardtool({u"--show-trace"_s, path, u"--text"_s}, offscreen(config));
    QCOMPARE(run.out, u"SD:05\nSD:05\n"_s);
    QCOMPARE(run.err, u"cardtool: "_s + path + u":3: \"direction\" is not one of sent, received, verdict\n"_s);
    QCOMPARE(run.exitCode, 1);
}

void TestCardtool::rememberedDevicesListed()
{
    // What the window remembered is what --list-ports shows; --port still goes first.
    {
        // The inner block matters: QSettings writes its values to the file at the latest when it
        // is destroyed, which must happen before the program starts and reads them.
        QSettings settings(configHome() + u"/cardtool/cardtool.conf"_s, QSettings::NativeFormat);
        settings.setValue(u"devices/comm2"_s, u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s);
        settings.setValue(u"devices/comm3"_s, u"/dev/ttyUSB1"_s);
    }
    // Comm 3 is both remembered as /dev/ttyUSB1 and given as /dev/ttyACM0, so the printed line
    // shows which source wins.
    const ProgramResult run = runCardtool({u"--list-ports"_s, u"--port"_s, u"3=/dev/ttyACM0"_s});
    // Removed before the first check, because a failing check leaves the function at once and the
    // shared folder would pass these devices on to later runs.
    QFile::remove(configHome() + u"/cardtool/cardtool.conf"_s);
    QCOMPARE(run.exitCode, 0);
    const QStringList printed = run.out.split(u'\n');
    // The three sources side by side: Comm 1 and 4 keep their defaults, Comm 2 is remembered, Comm
    // 3 is given.
    for (const QString &line : {u"  Comm 1  /dev/ttyS0"_s,
                                u"  Comm 2  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s,
                                u"  Comm 3  /dev/ttyACM0"_s, u"  Comm 4  /dev/ttyS3"_s})
        QVERIFY2(printed.contains(line), qPrintable(run.out));
}

// The test itself needs just a core application, so it runs without a display; windows exist only
// in the started program.
QTEST_GUILESS_MAIN(TestCardtool)
#include "tst_cardtool.moc"
