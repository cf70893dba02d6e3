/*
 * Turns the process arguments into a CommandLineOptions and makes the help, version and port
 * listing texts. parse() describes the options to a QCommandLineParser, takes the help text from
 * it, copies the values into m_options and refuses combinations that do not fit together. Its
 * Outcome tells the caller which text to print or whether to go on with options(), which is
 * complete only after Run, since an error leaves it partly filled. parseLine() and portListing()
 * are static and use no member. Printing and ending the process are left to the caller.
 */
#include "app/commandline.h"

#include "core/terminaltext.h"

#include "core/menuvalues.h"
#include "core/protocolsettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

using MenuValues::indexOf;

// Reads a whole number for a menu lookup, with -1 for text that is not one. toInt() would take
// "+2" as 2, so a leading plus is refused here: "2" gives 2, while "+2" and "two" give -1. The
// text "-1" gives the same result as a failure, so this suits only lookups in which a negative
// number is no valid value.
int numberOf(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && !text.startsWith(QLatin1Char('+')) ? number : -1;
}

} // namespace

// The first check that fails ends the parse, so one run reports one fault. A syntax error wins
// over --help, --help over --version, and both over a stray argument or a bad combination: "--help
// --step x" still gives Help. A second call rebuilds the help text and the options, but
// m_errorText keeps its last text, so it has a meaning only after Error.
CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Test and demonstration tool for serial card reader/writer units.\n"
        "Without options the tool starts with its default settings and the port closed.\n"
        "cardtool run SEQUENCE.yaml runs a test sequence without a window (cardtool run --help)."));
    // Not addHelpOption(): its --help-all offers Qt's own options, which this
    // command line does not take (Qt reads them from its environment variables).
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    // The last constructor argument, the value name, is what makes an option take a value; without
    // one it is a plain switch. An option with a value name and nothing after it is a syntax
    // error, so parse() below reports it.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The device that \"Comm N\" opens (N 1 to 4), for example "
                                                 "--port 3=/dev/ttyUSB0, for this run; it goes before the device "
                                                 "chosen in the window. May be given for several ports."),
                                  QStringLiteral("N=DEVICE"));
    const QCommandLineOption line(QStringLiteral("line"),
                                  QStringLiteral("The line settings that the Comm menu starts with, for example "
                                                 "--line 19200,n,8,1: baud rate 1200, 2400, 4800, 9600 or 19200, "
                                                 "parity e, o or n, 7 or 8 data bits, 1 or 2 stop bits "
                                                 "(default 9600,e,7,1). Not kept for the next run."),
                                  QStringLiteral("BAUD,PARITY,DATA,STOP"));
    const QCommandLineOption bcc(QStringLiteral("bcc"),
                                 QStringLiteral("The BCC length that the Comm menu starts with: 1 (\"1 byte\", "
                                                "the default) or 2 (\"2 byte + CR\"). Not kept for the next run."),
                                 QStringLiteral("1|2"));
    const QCommandLineOption listPorts(QStringLiteral("list-ports"),
                                       QStringLiteral("List the serial ports of this system and the devices "
                                                      "that Comm 1 to 4 open, then end."));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Start a simulated unit on a pseudo-terminal and let Comm 1 "
                                                     "open it. The port still opens only from the Comm menu."));
    const QCommandLineOption chooseDevice(QStringLiteral("choose-device-if-unmapped"),
                                          QStringLiteral("Open the device chooser at start when no device has "
                                                         "been chosen for any Comm entry yet (the desktop "
                                                         "launcher does this)."));
    
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Write every block and verdict to FILE as JSON Lines as it happens, "
                                                  "one object a line, each on disk at once."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"),
                                       QStringLiteral("With --trace: replace FILE when it exists (without it an "
                                                      "existing trace is kept and the tool does not start)."));
    const QCommandLineOption traceMax(QStringLiteral("trace-max"),
                                      QStringLiteral("With --trace: cut the trace before it grows over SIZE (100M, "
                                                     "2G); FILE goes on, the piece before it is NAME.1.jsonl, the "
                                                     "one before that NAME.2.jsonl. Without it the trace is never cut."),
                                      QStringLiteral("SIZE"));
    const QCommandLineOption traceKeep(QStringLiteral("trace-keep"),
                                       QStringLiteral("With --trace-max: the pieces kept beside FILE (default 4); an "
                                                      "older one is removed."),
                                       QStringLiteral("N"));
    const QCommandLineOption showTrace(QStringLiteral("show-trace"),
                                       QStringLiteral("Show a trace saved as JSON Lines (File, Save Trace, or --trace) "
                                                      "in a read-only monitor; no port is opened."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption html(QStringLiteral("html"),
                                  QStringLiteral("With --show-trace: draw the trace as one self-contained HTML page "
                                                 "(the exchange as a sequence diagram, steps as bands) into FILE; "
                                                 "no window, no display needed."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("With --simulate: Comm 1 opens a recorded trace played as the unit "
                                                   "(its line settings from the trace's header)."),
                                    QStringLiteral("TRACE"));
    const QCommandLineOption text(QStringLiteral("text"),
                                  QStringLiteral("With --show-trace: print the trace as text on standard output "
                                                 "(the viewer's lines, step markers included) instead of showing "
                                                 "it in a window; without a display this is what happens."));
    const QCommandLineOption explain(QStringLiteral("explain"),
                                     QStringLiteral("With --show-trace as text (implied): each block's note "
                                                    "below it, as View, Explain shows it."));
    const QCommandLineOption timestamps(QStringLiteral("timestamps"),
                                        QStringLiteral("With --show-trace as text (implied): the time of day and "
                                                       "the gap before each block, as View, Timestamps shows them."));
    const QCommandLineOption step(QStringLiteral("step"),
                                  QStringLiteral("With --show-trace as text (implied): only the steps of a run "
                                                 "whose title holds TEXT (in any case), with their markers."),
                                  QStringLiteral("TEXT"));
    // An option that is not registered here is unknown to the parser, and its use is refused as a
    // syntax error. --help and --version were added above.
    parser.addOptions({port, line, bcc, listPorts, simulate, chooseDevice, trace, overwrite, traceMax, traceKeep,
                       showTrace, html, replay, text, explain, timestamps, step});
    // Taken once all options are registered, since helpText() describes only those the parser
    // knows, and before any return, so that it is there for each Outcome.
    m_helpText = parser.helpText();
    if (!m_helpText.endsWith(QLatin1Char('\n')))
        m_helpText += QLatin1Char('\n');
    // Start from the defaults, so that a second parse() inherits no value from the first.
    m_options = CommandLineOptions();

    // Stores the reason and gives the matching Outcome, so that each check below can refuse in a
    // single return and Error never comes without a text.
    auto fail = [this](const QString &why) {
        m_errorText = why;
        return Outcome::Error;
    };

    // parse() only returns false on a bad command line; process() would print the message and end
    // the program itself, taking the choice of stream and exit status from the caller.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help))
        return Outcome::Help;
    if (parser.isSet(version))
        return Outcome::Version;
    // "cardtool run" never comes this far, because main looks for "run" as the first argument.
    // Anywhere later it is a stray word: "--simulate run x.yaml" is refused with "run" as the
    // unexpected argument.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    // Mappings are applied in the order given, on top of the default map. The first bad one ends
    // the parse and is quoted as written.
    for (const QString &mapping : parser.values(port)) {
        QString why;
        if (!m_options.portMap.applyMapping(mapping, &why))
            return fail(QStringLiteral("--port %1: %2").arg(mapping, why));
        // The number is the text before the first "=": "3=/dev/ttyUSB0" gives 3. It is read only
        // after applyMapping() has accepted the mapping. Each number is kept once, so "--port 3=A
        // --port 3=B" leaves a single 3 in portsGiven.
        const int number = mapping.section(QLatin1Char('='), 0, 0).toInt();
        if (!m_options.portsGiven.contains(number))
            m_options.portsGiven << number;
    }
    // Given twice, the last word counts, as for --port.
    if (parser.isSet(line)) {
        const QString text = parser.values(line).constLast();
        LineChoice choice;
        QString why;
        if (!parseLine(text, &choice, &why))
            return fail(QStringLiteral("--line %1: %2").arg(text, why));
        m_options.line = choice;
    }
    // Without --bcc the optional stays empty, which differs from "--bcc 1": the first means no
    // choice was made, the second is index 0.
    if (parser.isSet(bcc)) {
        const QString text = parser.values(bcc).constLast();
        // The option counts from 1 and the menu entry from 0, so "2" becomes index 1. Text that
        // numberOf() refuses becomes -1, finds no entry and ends in the message below.
        const int index = indexOf(MenuValues::BCClengthCount, MenuValues::bccModeForIndex, numberOf(text));
        if (index < 0)
            return fail(QStringLiteral("--bcc %1: the BCC length is 1 (1 byte) or 2 (2 byte + CR)").arg(text));
        m_options.bccLengthIndex = index;
    }
    // The values are copied first and checked afterwards. value() gives an empty text both for an
    // option left out and for one given as empty, so the checks below ask isSet() to tell the two
    // apart.
    m_options.listPorts = parser.isSet(listPorts);
    m_options.simulate = parser.isSet(simulate);
    m_options.chooseDeviceIfUnmapped = parser.isSet(chooseDevice);
    m_options.traceFile = parser.value(trace);
    m_options.overwriteTrace = parser.isSet(overwrite);
    m_options.showTraceFile = parser.value(showTrace);
    m_options.showTraceAsText = parser.isSet(text);
    m_options.explain = parser.isSet(explain);
    m_options.timestamps = parser.isSet(timestamps);
    m_options.traceStep = parser.value(step);
    // These four only shape the text of a saved trace. The message takes its name from the option
    // itself: --explain alone gives "--explain goes with --show-trace FILE".
    for (const QCommandLineOption *option : {&text, &explain, &timestamps, &step}) {
        if (parser.isSet(*option) && !parser.isSet(showTrace))
            return fail(QStringLiteral("--%1 goes with --show-trace FILE").arg(option->names().first()));
    }
    // main takes an empty traceStep as no --step at all, so an empty text would print the whole
    // trace instead of a selection.
    if (parser.isSet(step) && m_options.traceStep.isEmpty())
        return fail(QStringLiteral("--step: the text is empty"));
    m_options.replayFile = parser.value(replay);
    m_options.htmlFile = parser.value(html);
    if (parser.isSet(html) && !parser.isSet(showTrace))
        return fail(QStringLiteral("--html goes with --show-trace TRACE: it draws a saved trace"));
    // main draws the page only when htmlFile is not empty; an empty name would fall through to the
    // text or the window.
    if (parser.isSet(html) && m_options.htmlFile.isEmpty())
        return fail(QStringLiteral("--html: the file name is empty"));
    // main loads the replay only when there is a simulated unit, so without --simulate the
    // recording would never be played.
    if (parser.isSet(replay) && !m_options.simulate)
        return fail(QStringLiteral("--replay goes with --simulate: the replay takes the simulated unit's place"));
    if (parser.isSet(replay) && m_options.replayFile.isEmpty())
        return fail(QStringLiteral("--replay: the file name is empty"));
    // main opens a trace file only for a name that is not empty, so an empty one would start a run
    // that records nothing.
    if (parser.isSet(trace) && m_options.traceFile.isEmpty())
        return fail(QStringLiteral("--trace: the file name is empty"));
    // An empty name would look like no --show-trace at all, and main would go on to the normal
    // window.
    if (parser.isSet(showTrace) && m_options.showTraceFile.isEmpty())
        return fail(QStringLiteral("--show-trace: the file name is empty"));
    if (m_options.overwriteTrace && !parser.isSet(trace))
        return fail(QStringLiteral("--overwrite goes with --trace FILE"));
    QString rotationError;
    // This is called even when neither option is given, with two empty texts, and that must
    // succeed or no plain start would get past it. A value refused here is reported before a
    // missing --trace.
    if (!parseTraceRotation(parser.value(traceMax), parser.value(traceKeep), &m_options.traceRotation, &rotationError))
        return fail(rotationError);
    if ((parser.isSet(traceMax) || parser.isSet(traceKeep)) && !parser.isSet(trace))
        return fail(QStringLiteral("--trace-max and --trace-keep go with --trace FILE"));
    // A saved trace is only shown: nothing runs that would make a new one.
    if (parser.isSet(showTrace) && (m_options.simulate || parser.isSet(trace)))
        return fail(QStringLiteral("--show-trace opens no port: it goes with neither --simulate nor --trace"));

    // Comm 1 cannot lead to two places at once.
    if (m_options.simulate && m_options.portsGiven.contains(1)) {
        // The loop is there for the message, which quotes the mapping as it was typed. portsGiven
        // was filled from the same texts, so a mapping for 1 is found: "--simulate --port
        // 1=/dev/ttyS0" is refused with "1=/dev/ttyS0" in the text.
        for (const QString &mapping : parser.values(port)) {
            if (mapping.section(QLatin1Char('='), 0, 0).toInt() == 1)
                return fail(QStringLiteral("--port %1: --simulate already gives Comm 1 to the simulated unit")
                                .arg(mapping));
        }
    }
    return Outcome::Run;
}

// On failure *choice stays untouched and *why gets the reason; on success it is the other way
// round. Both pointers are written without a check, so neither may be null.
bool CommandLine::parseLine(const QString &text, LineChoice *choice, QString *why)
{
    LineSettings line;
    LineSettingsError error;
    const LineRange menus = LineRange::menus();
    // The parser gets a Latin-1 copy, but the field for the message is cut from the original text,
    // so it is quoted as typed. Field numbers count from 1 and section() from 0: for "9600,x,7,1"
    // the parity is field 2, section 1, which gives "x".
    if (!ParseLineSettings(text.toLatin1(), menus, &line, &error)) {
        // The refused field as the user wrote it.
        const QString field = text.section(QLatin1Char(','), int(error.field) - 1, int(error.field) - 1);
        // There is no default case: a LineField value added later needs its own case, or *why
        // stays as the caller left it.
        switch (error.field) {
        case LineField::Form:
            *why = QStringLiteral("expected BAUD,PARITY,DATA,STOP, for example 9600,e,7,1");
            break;
        // The rates come from the same range that the parser checked against, so the message
        // follows a change of that list by itself.
        case LineField::Baudrate: {
            QStringList rates;
            for (qint32 rate : menus.baudRates)
                rates << QString::number(rate);
            *why = QStringLiteral("the baud rate is %1, not \"%2\"").arg(ListInWords(rates), field);
            break;
        }
        case LineField::Parity:
            *why = QStringLiteral("the parity is e, o or n, not \"%1\"").arg(field);
            break;
        case LineField::DataBits:
            *why = QStringLiteral("the data bits are 7 or 8, not \"%1\"").arg(field);
            break;
        case LineField::StopBits:
            *why = QStringLiteral("the stop bits are 1 or 2, not \"%1\"").arg(field);
            break;
        }
        return false;
    }

    // The indexes are not checked for "not found". That rests on LineRange::menus() allowing only
    // values that the MenuValues tables hold, so the two must be changed together.
    LineChoice parsed;
    parsed.baudrateIndex = indexOf(MenuValues::BaudrateCount, MenuValues::baudrateForIndex, line.baudRate);
    parsed.parityIndex = indexOf(MenuValues::ParityCount, MenuValues::parityForIndex,
                                 CommSettingRecord::ParityCode(line.parity));
    parsed.bitlengthIndex = indexOf(MenuValues::BitlengthCount, MenuValues::bitlengthForIndex, line.dataBits);
    parsed.stopbitIndex = indexOf(MenuValues::StopbitCount, MenuValues::stopbitForIndex, int(line.stopBits));
    *choice = parsed;
    return true;
}

// Reads what was set on QCoreApplication, so the name and version must be set before the call, as
// main does before it parses.
QString CommandLine::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

// Only formats what it is given: the ports in the order of the list, then the map in options. main
// stores the result of StartPortMap() there first, so the listing shows that map and not just the
// --port options.
QString CommandLine::portListing(const QList<SerialPortEntry> &ports, const CommandLineOptions &options)
{
    QString text = QStringLiteral("Serial ports of this system:\n");
    if (ports.isEmpty())
        text += QStringLiteral("  (none found)\n");
    for (const SerialPortEntry &entry : ports) {
        // Descriptor strings are whatever the adapter's maker (or a device
        // that poses as an adapter) wrote into it.
        using TerminalText::shown;
        text += QStringLiteral("  ") + shown(entry.systemLocation);
        QStringList about;
        // Empty facts are left out, so the joined line has no stray commas, and a port with no
        // facts at all ends after its location.
        for (const QString &fact : {entry.description, entry.manufacturer, entry.vidPid()})
            if (!fact.isEmpty())
                about << shown(fact);
        if (!entry.serialNumber.isEmpty())
            about << QStringLiteral("serial number ") + shown(entry.serialNumber);
        if (entry.busy)
            about << (entry.busyBy.isEmpty() ? QStringLiteral("busy") : QStringLiteral("busy: ") + shown(entry.busyBy));
        if (!about.isEmpty())
            text += QStringLiteral("  ") + about.join(QStringLiteral(", "));
        text += QLatin1Char('\n');
        if (!entry.stableName.isEmpty())
            text += QStringLiteral("    also ") + shown(entry.stableName) + QLatin1Char('\n');
    }
    text += QStringLiteral("The Comm menu opens:\n");
    // Comm numbers start at 1, and device() takes that number, not an index from 0.
    for (int number = 1; number <= PortMap::PortCount; ++number) {
        text += QStringLiteral("  Comm %1  ").arg(number);
        // The simulated unit is described in words because main prints this listing before it
        // starts the unit; its device path does not exist yet, and the map still holds another
        // device for Comm 1.
        if (number == 1 && options.simulate)
            text += QStringLiteral("the simulated unit (a pseudo-terminal made at start)");
        else
            text += TerminalText::shown(options.portMap.device(number));
        text += QLatin1Char('\n');
    }
    return text;
}
