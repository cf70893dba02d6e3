/*
 * Turns the arguments of "cardtool run" into m_options, or into a message in m_errorText. parse()
 * lets the Qt parser split the arguments, answers a request for help, then checks the options one
 * group after another and stops at the first problem. Only the command line itself is judged here:
 * numbers, forms and options that need or exclude each other. The sequence file is not opened, so
 * whether the named units exist is not known yet. The help text is kept by hand, apart from the
 * option definitions.
 */
#include "runner/runcommandline.h"

#include <QCommandLineParser>

namespace {

// The help text spells this limit out as "1 to 256", so the two change together.
constexpr int MaxSimulated = 256;

} // namespace

// The options in parse() carry empty descriptions, and this text is the only place that explains
// them. A new option has to be added to both.
QString RunCommandLine::helpText()
{
    return QStringLiteral(
        "Usage: cardtool run [options] SEQUENCE.yaml\n"
        "Runs a test sequence on one or more units without a window, each unit on a\n"
        "thread of its own, and reports pass or fail per step. The sequence format is\n"
        "in cardtool-sequence(5); examples in /usr/share/doc/cardtool/examples.\n"
        "\n"
        "Options:\n"
        "  --port <NAME=DEVICE>  The device of the unit NAME of the sequence (again for\n"
        "                        each unit); instead of, or over, its \"device\".\n"
        "  --unit <NAME>         Run only the unit NAME of the sequence (again for each\n"
        "                        unit); the others need no device.\n"
        "  --simulate <N>        N simulated units (1 to 256) on pseudo-terminals,\n"
        "                        sim-1 .. sim-N, in place of the sequence's units.\n"
        "  --check               Read the sequence, resolve its units and devices and\n"
        "                        print the plan; send nothing (exit 0 or 2).\n"
        "  --junit <FILE>        JUnit XML: a testsuite per unit, a testcase per step.\n"
        "  --json <FILE>         A JSON summary of the run.\n"
        "  --html <FILE>         A page to look at: the units over time, each step's\n"
        "                        failure rate and times, round trips, and each kept\n"
        "                        failure's exchange drawn (self-contained HTML).\n"
        "  --trace <DIR>         A JSON Lines trace per unit (DIR/NAME.jsonl), each\n"
        "                        step's blocks between its start and end markers.\n"
        "  --overwrite           Replace the traces of an earlier run in DIR (without\n"
        "                        it an existing trace is kept and nothing runs).\n"
        "  --trace-max <SIZE>    Cut each trace before it grows over SIZE (100M, 2G):\n"
        "                        NAME.jsonl goes on, the piece before is NAME.1.jsonl,\n"
        "                        the one before that NAME.2.jsonl; without it a trace\n"
        "                        is never cut.\n"
        "  --trace-keep <N>      With --trace-max: the pieces kept beside NAME.jsonl\n"
        "                        (default 4); an older one is removed.\n"
        "  --replay <TRACE>      Every unit is the unit's side of a recorded trace,\n"
        "                        replayed on a pseudo-terminal; a step at which the\n"
        "                        host's blocks leave the recording fails (a file\n"
        "                        that names no units gets one, \"replay\").\n"
        "  --replay-to-end       With a replay: fail when the run ended before the\n"
        "                        recording did (its last blocks never came).\n"
        "  --step <PATTERN>      Run only the steps whose place and name (\"2.1 Write\")\n"
        "                        hold PATTERN, in any case (again for more); the\n"
        "                        groups around them stay. --check shows what runs.\n"
        "  --quiet               Print only failures, a line of counts every minute\n"
        "                        and the summary (no live lines, no passes).\n"
        "  -h, --help            This help.\n"
        "\n"
        "Exit status: 0 every step passed; 1 a step failed; 2 a usage or sequence\n"
        "error (nothing was sent); 3 a rig problem: a unit's port did not open, a unit\n"
        "was lost, or a report could not be written; 130 interrupted (Ctrl+C), 143\n"
        "terminated (SIGTERM), with the reports written and the steps left counted\n"
        "as not run.\n");
}

// On Error m_errorText has the reason, and m_options may be partly filled and is not to be used.
// On Help m_options is untouched. Ports are appended, so a second call on the same object would
// add to those of the first.
RunCommandLine::Outcome RunCommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode "-port" is read as "--port"; by default Qt would take it as the single
    // letters p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    // The third argument names the value and thereby makes the option take one. Options without
    // it, such as overwrite, are plain switches.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("NAME=DEVICE"));
    const QCommandLineOption simulate(QStringLiteral("simulate"), QString(), QStringLiteral("N"));
    const QCommandLineOption junit(QStringLiteral("junit"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption json(QStringLiteral("json"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption html(QStringLiteral("html"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), QString());
    const QCommandLineOption traceMax(QStringLiteral("trace-max"), QString(), QStringLiteral("SIZE"));
    const QCommandLineOption traceKeep(QStringLiteral("trace-keep"), QString(), QStringLiteral("N"));
    const QCommandLineOption unit(QStringLiteral("unit"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption check(QStringLiteral("check"), QString());
    const QCommandLineOption replay(QStringLiteral("replay"), QString(), QStringLiteral("TRACE"));
    const QCommandLineOption replayToEnd(QStringLiteral("replay-to-end"), QString());
    const QCommandLineOption quiet(QStringLiteral("quiet"), QString());
    const QCommandLineOption step(QStringLiteral("step"), QString(), QStringLiteral("PATTERN"));
    parser.addOptions({help, port, simulate, junit, json, html, trace, overwrite, traceMax, traceKeep, unit, check, replay,
                       replayToEnd, quiet, step});

    // The parser takes the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("cardtool run")} + arguments)) {
        m_errorText = parser.errorText();
        return Outcome::Error;
    }
    // Help is answered before any value is checked, so "--help" works without a sequence file and
    // beside a bad "--simulate". An unknown option is still an error, as the parser has failed by
    // then.
    if (parser.isSet(help))
        return Outcome::Help;

    for (const QString &mapping : parser.values(port)) {
        // The first "=" divides the mapping, so a device may contain more of them: "A=/dev/x=1"
        // gives the name "A" and the device "/dev/x=1". The check refuses a missing "=" (-1), an
        // empty name (0) and an empty device ("A=").
        const qsizetype equals = mapping.indexOf(QLatin1Char('='));
        if (equals <= 0 || equals == mapping.size() - 1) {
            m_errorText = QStringLiteral("--port %1: give it as NAME=DEVICE").arg(mapping);
            return Outcome::Error;
        }
        m_options.ports.append({mapping.left(equals), mapping.mid(equals + 1)});
    }
    if (parser.isSet(simulate)) {
        // The flag is needed because toInt() gives 0 for text that is no number. When the option
        // is repeated, value() returns the last one given.
        bool ok = false;
        m_options.simulate = parser.value(simulate).toInt(&ok);
        if (!ok || m_options.simulate < 1 || m_options.simulate > MaxSimulated) {
            m_errorText = QStringLiteral("--simulate %1: give the number of units, 1 to %2")
                              .arg(parser.value(simulate))
                              .arg(MaxSimulated);
            return Outcome::Error;
        }
    }
    // None of these options has a default, so one that was not given yields an empty string.
    m_options.junitFile = parser.value(junit);
    m_options.jsonFile = parser.value(json);
    m_options.htmlFile = parser.value(html);
    m_options.traceDirectory = parser.value(trace);
    m_options.overwriteTraces = parser.isSet(overwrite);
    // Without a trace folder there is nothing to overwrite, so the switch alone is taken as a
    // mistake and not ignored.
    if (m_options.overwriteTraces && !parser.isSet(trace)) {
        m_errorText = QStringLiteral("--overwrite goes with --trace DIR");
        return Outcome::Error;
    }
    // Runs even when neither option is given, with two empty strings. It comes before the check
    // for --trace, so a bad size is reported ahead of a missing folder.
    if (!parseTraceRotation(parser.value(traceMax), parser.value(traceKeep), &m_options.traceRotation, &m_errorText))
        return Outcome::Error;
    if ((parser.isSet(traceMax) || parser.isSet(traceKeep)) && !parser.isSet(trace)) {
        m_errorText = QStringLiteral("--trace-max and --trace-keep go with --trace DIR");
        return Outcome::Error;
    }
    // An empty list means that --unit was not given. Whether the names occur in the sequence
    // cannot be checked here.
    m_options.units = parser.values(unit);
    m_options.check = parser.isSet(check);
    m_options.replayTrace = parser.value(replay);
    if (!m_options.replayTrace.isEmpty() && m_options.simulate > 0) {
        m_errorText = QStringLiteral("--replay and --simulate both put a unit behind the ports: give one");
        return Outcome::Error;
    }

    // Accepted without --replay too: a unit's device can itself be "replay:TRACE.jsonl", given by
    // --port or in the sequence, which has not been read yet.
    m_options.replayToEnd = parser.isSet(replayToEnd);
    m_options.quiet = parser.isSet(quiet);
    m_options.stepPatterns = parser.values(step);
    // A blank pattern is refused because the steps are chosen by the text they contain: an empty
    // text is found in every name, so it would select everything. std::as_const keeps the loop
    // from detaching the shared list.
    for (const QString &pattern : std::as_const(m_options.stepPatterns)) {
        if (pattern.trimmed().isEmpty()) {
            m_errorText = QStringLiteral("--step: give a part of a step's place or name, as \"2.1\" or \"Write\"");
            return Outcome::Error;
        }
    }

    // What is left after the options must be exactly one file. This comes last, so a mistake in an
    // option is reported before a missing file.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        m_errorText = positional.isEmpty() ? QStringLiteral("no sequence file given")
                                           : QStringLiteral("one sequence file at a time, not %1").arg(positional.size());
        return Outcome::Error;
    }
    // Only the path is stored; a file that does not exist still gives Run.
    m_options.sequenceFile = positional.first();
    return Outcome::Run;
}
