// cardunit-sim: the simulated card unit as a program of its own. It serves the
// unit on a new pseudo-terminal (and prints the path for the host tool to open)
// or on a given serial device, prints every block on the line as a hex line,
// and takes control lines on standard input (help lists them).

#include "sim/faultscript.h"
#include "sim/replayunit.h"
#include "sim/simulatedunit.h"
#include "sim/unitcontrol.h"
#include "sim/unitlinesettings.h"
#include "sim/unittranscript.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace {

// Held over the write and the flush together, so that lines printed from different threads never
// mix.
std::mutex printLock;
// The handler gets nothing but the signal's number, so the pipe has to be at file scope. The
// handler writes to end 1 and the control loop polls end 0; both are -1 until serveControlLines()
// makes the pipe.
int signalPipe[2] = {-1, -1};

// Adds the newline itself, so callers pass text without one. Empty text prints nothing at all,
// which lets a control line without a reply leave no blank line behind.
void print(FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::lock_guard<std::mutex> lock(printLock);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Standard output is buffered in blocks when it goes to a pipe; without the flush a program
    // that waits for the device path would not see it yet.
    std::fflush(stream);
}

// Runs in the middle of whatever the signal interrupted, so it may call only async-signal-safe
// functions: write() is one, while print() with its lock and its allocation is not. The real work
// of ending is left to the control loop.
void onSignal(int)
{
    const char byte = 1;
    // The result can be dropped: the pipe does not block, and a full one already holds a byte that
    // ends the loop.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Returns the status as well, so that a caller can report and leave in one statement. 2 stands for
// a wrong command line or a failed start, apart from the 1 and 3 that a replay ends with.
int fail(const QString &text)
{
    print(stderr, QStringLiteral("cardunit-sim: %1").arg(text));
    return 2;
}

// Qt's parser errors end with a full stop; ours go on after them.
QString withoutFullStop(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The tracks from the command line; characters beyond Latin-1 have no place on a card.
bool trackBytes(const QString &text, QByteArray *bytes)
{
    // Checked before the conversion, because toLatin1() does not report what it cannot convert.
    // U+00E9 passes and becomes the byte E9; U+20AC is refused, and *bytes keeps its old value.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    *bytes = text.toLatin1();
    return true;
}

// Serves control lines from standard input until quit or a signal. False when
// signals cannot be watched.
bool serveControlLines(const std::function<UnitControl::Reply(const QByteArray &)> &execute)
{
    // Signals end the program cleanly (the pty's folder goes with it).
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The pipe exists before any handler is installed, since a signal may arrive right after
    // sigaction(). The flags stay zero, so without SA_RESTART an interrupted read() comes back
    // with EINTR, which the loop handles.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    // Input that has no newline yet. A read may bring half a line or several lines, so the rest is
    // carried over to the next round.
    QByteArray pending;
    bool inputOpen = true;
    for (;;) {
        // poll() skips an entry whose descriptor is -1 and sets its revents to 0. Once the input
        // has ended this keeps the loop asleep; a closed standard input would otherwise report its
        // end on every call and the loop would spin.
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        // No time limit: the thread sleeps until a signal or input. A signal that interrupts the
        // call has left its byte in the pipe, so the next round finds it.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Looked at before the input, so a signal ends the program even when control lines are
        // still waiting.
        if (fds[0].revents & POLLIN)
            break;
        // The end of a pipe can show as POLLHUP without POLLIN; the read below then returns 0 and
        // the input is marked closed.
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[1024];
        // One read for each wake-up: standard input is not set to non-blocking here, so a second
        // read could hang and keep signals from being noticed.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // No more control lines: the unit serves on until a signal ends it.
            if (n < 0 && errno == EINTR)
                continue;
            inputOpen = false;
            // A last line without a newline still counts. If the input ends after "quit", the text
            // becomes "quit" with a newline and the loop below runs it; with nothing pending there
            // is nothing to run.
            if (!pending.isEmpty())
                pending += '\n';
            else
                continue;
        } else {
            pending.append(buffer, n);
        }
        bool quit = false;
        qsizetype newline;
        // Runs the complete lines in order and stops at the first that asks to quit; lines behind
        // it are not run.
        while (!quit && (newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            const UnitControl::Reply reply = execute(line);
            // Replies go to standard output and refusals to standard error. A refused line does
            // not end the loop by itself; only the reply's quit does.
            if (reply.ok)
                print(stdout, reply.text);
            else
                print(stderr, QStringLiteral("error: %1").arg(reply.text));
            quit = reply.quit;
        }
        if (quit)
            break;
        // A line without end that keeps growing is no control line.
        if (pending.size() > 4096) {
            // Complete lines are already taken out here, so only an unfinished one is measured. As
            // a read adds at most 1024 bytes, pending never grows past 4096 + 1024 = 5120.
            print(stderr, QStringLiteral("error: control line too long"));
            pending.clear();
        }
    }
    // Also reached when poll() fails for another reason than a signal; the caller then stops the
    // unit as after quit.
    return true;
}

// The control lines of a replay: there is no model to change.
UnitControl::Reply replayControl(ReplayUnit &unit, const QByteArray &line)
{
    UnitControl::Reply reply;
    const QByteArray word = line.trimmed();
    // Blank lines and lines starting with # get the untouched reply, whose text is empty, so
    // print() stays silent.
    if (word.isEmpty() || word.startsWith('#'))
        return reply;
    if (word == "quit") {
        reply.quit = true;
    } else if (word == "status") {
        // The divergence is asked for first, so a replay that left the recording is never
        // described as played to its end or still in step.
        const std::optional<ReplayDivergence> divergence = unit.divergence();
        reply.text = divergence ? divergence->describe()
            : unit.playedToEnd() ? QStringLiteral("the recording is played to its end")
                                 : QStringLiteral("replaying, no divergence so far");
    } else if (word == "transcript") {
        // Trimmed because print() adds the final newline itself.
        reply.text = UnitTranscript::format(unit.transcript()).trimmed();
    } else if (word == "help") {
        reply.text = QStringLiteral("status | transcript | help | quit");
    } else {
        reply.ok = false;
        reply.text = QStringLiteral("a replay takes only status, transcript, help and quit");
    }
    return reply;
}

// Runs a whole replay, from the options to the exit status: 0 when the recording was followed to
// its end, 1 for a divergence or a trace that could not be read on, 2 when it could not start, 3
// when the host stopped early. The options are locals of simulatorMain(), so they are handed in.
int replayMain(const QCommandLineParser &parser, const QCommandLineOption &lineOption,
               const QCommandLineOption &matchOption, const QCommandLineOption &afterOption,
               const QCommandLineOption &byCommandOption, const QCommandLineOption &quietOption,
               const QCommandLineOption &deviceOption, const QString &tracePath)
{
    // The options below overwrite a field only when they are given, so the defaults of ReplaySetup
    // hold for the others.
    ReplaySetup setup;
    if (parser.isSet(matchOption) && !ReplayOptions::parseMatch(parser.value(matchOption), &setup.options.match))
        return fail(QStringLiteral("--match takes exact or role"));
    if (parser.isSet(afterOption)
        && !ReplayOptions::parseAfterDivergence(parser.value(afterOption), &setup.options.afterDivergence))
        return fail(QStringLiteral("--on-divergence takes silence, nak or by-command"));
    setup.options.byCommand = parser.isSet(byCommandOption);
    QString error;
    // Has to succeed before the unit is built, as the unit takes its line settings from setup.
    if (!ReplaySetup::fromTrace(tracePath, parser.value(lineOption).toLatin1(), &setup, &error))
        return fail(error);

    ReplayUnit unit(TraceFileSource::opener(tracePath), setup.line, setup.options);
    // Set before the start, so that the first block on the line is printed too.
    if (!parser.isSet(quietOption))
        unit.setTranscriptListener(
            [](const TranscriptEntry &entry) { print(stdout, UnitTranscript::formatEntry(entry)); });
    const bool started = parser.isSet(deviceOption) ? unit.startOnDevice(parser.value(deviceOption), &error)
                                                    : unit.start(&error);
    if (!started)
        return fail(error);
    print(stdout, unit.devicePath());
    // Goes to standard error, so that a program reading the path and the blocks from standard
    // output does not meet it there.
    if (!setup.settingsNote.isEmpty())
        print(stderr, QStringLiteral("cardunit-sim: %1").arg(setup.settingsNote));
    if (!serveControlLines([&unit](const QByteArray &line) { return replayControl(unit, line); }))
        return fail(QStringLiteral("cannot set up signal handling"));
    unit.setTranscriptListener(nullptr);
    unit.stop();

    // The end says how the replay went: 0 when the host kept to the recording.
    const std::optional<ReplayDivergence> divergence = unit.divergence();
    // The order of these checks decides the status: a host that diverged has usually not reached
    // the end either, and that must give 1 with the divergence, not 3.
    if (divergence) {
        print(stderr, QStringLiteral("cardunit-sim: %1").arg(divergence->describe()));
        return 1;
    }
    if (!unit.sourceError().isEmpty()) {
        print(stderr, QStringLiteral("cardunit-sim: %1").arg(unit.sourceError()));
        return 1;
    }
    if (!unit.playedToEnd()) {
        print(stderr, QStringLiteral("cardunit-sim: the host stopped before the end of the recording"));
        return 3;
    }
    return 0;
}

// Declared ahead because main() stands outside the unnamed namespace and calls it before its body;
// both namespace blocks in this source are the same namespace.
int simulatorMain(int argc, char *argv[]);

} // namespace

// Running out of memory, or any other fault, ends the program with its
// reason on standard error and status 1, never with an abort.
int main(int argc, char *argv[])
{
    try {
        // Catching around this call also makes sure that the stack unwinds, so the unit's
        // destructor runs before the program ends.
        return simulatorMain(argc, argv);
    } catch (const std::bad_alloc &) {
        // This handler has to stand before the one for std::exception, which is the base of
        // std::bad_alloc and would take it first.
        print(stderr, QStringLiteral("cardunit-sim: out of memory"));
    } catch (const std::exception &exception) {
        print(stderr, QStringLiteral("cardunit-sim: %1").arg(QString::fromLocal8Bit(exception.what())));
    }
    return 1;
}

namespace {

// Checks the whole command line before it starts anything, so a mistake returns 2 with no device
// opened. A replay branches off to replayMain(); otherwise the options become a UnitConfig, the
// unit is built from it, faults are armed, and the unit serves until the control loop ends.
int simulatorMain(int argc, char *argv[])
{
    // Needed for arguments() and the parser. Its event loop is never run: the main thread spends
    // its time in serveControlLines().
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cardunit-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARDUNIT_SIM_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated card reader/writer unit on a pseudo-terminal. The first line printed is the\n"
        "device path for the host tool. Control lines on standard input: type help."));
    // Not addHelpOption(): its --help-all offers Qt's own options, which this
    // program does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption deviceOption(QStringLiteral("device"),
                                          QStringLiteral("Serve on this serial device instead of a new pty."),
                                          QStringLiteral("path"));
    const QCommandLineOption lineOption(QStringLiteral("line"),
                                        QStringLiteral("The unit's line settings (default 9600,e,7,1)."),
                                        QStringLiteral("baud,parity,data,stop"));
    const QCommandLineOption bccOption(QStringLiteral("bcc"), QStringLiteral("BCC mode: 1 (one character, default) "
                                                                             "or 2 (two hex digits and CR)."),
                                       QStringLiteral("mode"));
    const QCommandLineOption crOption(QStringLiteral("cr"),
                                      QStringLiteral("Answer with ACK CR, ACK CR ENQ CR, NAK CR, CAN CR."));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Reaction delay before each answer (default 5)."),
                                         QStringLiteral("ms"));
    const QCommandLineOption track1Option(QStringLiteral("track1"), QStringLiteral("Track 1 of the sample card."),
                                          QStringLiteral("text"));
    const QCommandLineOption track2Option(QStringLiteral("track2"), QStringLiteral("Track 2 of the sample card."),
                                          QStringLiteral("text"));
    const QCommandLineOption track3Option(QStringLiteral("track3"), QStringLiteral("Track 3 of the sample card."),
                                          QStringLiteral("text"));
    const QCommandLineOption noCardOption(QStringLiteral("no-card"),
                                          QStringLiteral("Start without a card (insert brings one)."));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("The EEPROM password (default 0000)."),
                                            QStringLiteral("text"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Faults armed at start, separated by \";\", each <place> <kind> [<count>] [gap <ms>], "
                       "for instance \"enq nak 2; data badbcc\"."),
        QStringLiteral("script"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print the blocks."));
    const QCommandLineOption replayOption(
        QStringLiteral("replay"),
        QStringLiteral("Play the unit's side of a recorded trace instead of the unit model; the line settings "
                       "come from the trace's header (--line overrides them)."),
        QStringLiteral("trace.jsonl"));
    const QCommandLineOption matchOption(
        QStringLiteral("match"),
        QStringLiteral("With --replay: how the host's blocks must match the recording: exact (default), or role "
                       "(the same command text, the same control character)."),
        QStringLiteral("exact|role"));
    const QCommandLineOption afterOption(
        QStringLiteral("on-divergence"),
        QStringLiteral("With --replay: what the unit does once the host left the recording: silence (default), "
                       "nak, or by-command."),
        QStringLiteral("silence|nak|by-command"));
    const QCommandLineOption byCommandOption(
        QStringLiteral("by-command"),
        QStringLiteral("With --replay: answer each command with the recorded answers to that command, in the order "
                       "recorded, whatever the order the host sends them in."));
    parser.addOptions({deviceOption, lineOption, bccOption, crOption, delayOption, track1Option, track2Option,
                       track3Option, noCardOption, passwordOption, faultOption, quietOption, replayOption,
                       matchOption, afterOption, byCommandOption});
    // parse(), not process(): a usage error ends with status 2 and one line,
    // as every other mistake on the command line does.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(QStringLiteral("%1 (see --help)").arg(withoutFullStop(parser.errorText())));
    // Asked before the positional arguments are checked, so --help works even beside a stray
    // argument. parse() only records the option; acting on it is up to this code, as with the
    // version below.
    if (parser.isSet(helpOption)) {
        print(stdout, parser.helpText().trimmed());
        return 0;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                  QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(parser.positionalArguments().first()));

    // Leaves before the model's own options are read, so --bcc, --delay, the tracks and --fault
    // play no part in a replay.
    if (parser.isSet(replayOption))
        return replayMain(parser, lineOption, matchOption, afterOption, byCommandOption, quietOption, deviceOption,
                          parser.value(replayOption));
    // Reached only without --replay, where these three would have no effect; they are refused
    // rather than ignored.
    for (const QCommandLineOption *option : {&matchOption, &afterOption, &byCommandOption}) {
        if (parser.isSet(*option))
            return fail(QStringLiteral("--%1 goes with --replay").arg(option->names().first()));
    }

    UnitConfig config;
    if (parser.isSet(lineOption)) {
        // The config keeps the text itself. The parse below is only a check, and its settings are
        // dropped, so that a bad value is reported with the option's name.
        config.lineSettings = parser.value(lineOption).toLatin1();
        UnitLineSettings settings;
        QString reason;
        if (!UnitLineSettings::parse(config.lineSettings, &settings, &reason))
            return fail(QStringLiteral("--line: %1").arg(reason));
    }
    if (parser.isSet(bccOption)) {
        const QString mode = parser.value(bccOption);
        // Compared as text, so "01" is refused as well, and toInt() below can give only 1 or 2.
        if (mode != QLatin1String("1") && mode != QLatin1String("2"))
            return fail(QStringLiteral("--bcc takes 1 or 2"));
        config.bccMode = quint8(mode.toInt());
    }
    config.crAnswers = parser.isSet(crOption);
    if (parser.isSet(delayOption)) {
        bool ok = false;
        // toInt() gives 0 for text that is no number, which is a valid delay, so only ok tells
        // "abc" from "0".
        config.reactionDelayMs = parser.value(delayOption).toInt(&ok);
        if (!ok || config.reactionDelayMs < 0 || config.reactionDelayMs > 60000)
            return fail(QStringLiteral("--delay takes milliseconds, 0 to 60000"));
    }
    const QCommandLineOption *trackOptions[] = {&track1Option, &track2Option, &track3Option};
    for (int track = 0; track < 3; ++track) {
        // A track whose option is absent keeps the value from UnitConfig. The index counts from 0
        // and the option names from 1, hence track + 1 in the message.
        if (parser.isSet(*trackOptions[track]) && !trackBytes(parser.value(*trackOptions[track]), &config.tracks[track]))
            return fail(QStringLiteral("--track%1 takes Latin-1 text").arg(track + 1));
    }
    config.cardInside = !parser.isSet(noCardOption);
    if (parser.isSet(passwordOption))
        config.password = parser.value(passwordOption).toLatin1();
    QList<Fault> faults;
    QString reason;
    if (!FaultScript::parseList(parser.value(faultOption).toLatin1(), &faults, &reason))
        return fail(QStringLiteral("--fault: %1").arg(reason));

    SimulatedUnit unit(config);
    // The parser judges the words; arming judges whether the fault can strike on this unit. "data
    // lowerhex" parses but is refused in BCC mode 1, so the mode has to be settled first. The
    // script's order is kept.
    for (const Fault &fault : faults) {
        if (!unit.armFault(fault, &reason))
            return fail(QStringLiteral("--fault %1: %2").arg(FaultScript::describe(fault), reason));
    }
    if (!parser.isSet(quietOption))
        unit.setTranscriptListener(
            [](const TranscriptEntry &entry) { print(stdout, UnitTranscript::formatEntry(entry)); });

    QString error;
    const bool started = parser.isSet(deviceOption) ? unit.startOnDevice(parser.value(deviceOption), &error)
                                                    : unit.start(&error);
    if (!started)
        return fail(error);
    print(stdout, unit.devicePath());

    // Declared after the unit, so it is destroyed before the unit it works on.
    UnitControl control(unit);
    if (!serveControlLines([&control](const QByteArray &line) { return control.execute(line); }))
        return fail(QStringLiteral("cannot set up signal handling"));
    // Taken away before the stop, so that the listener prints nothing while the unit shuts down.
    unit.setTranscriptListener(nullptr);
    unit.stop();
    return 0;
}

} // namespace
