#include "runner/runmain.h"

#include "core/terminaltext.h"
#include "runner/descriptorbudget.h"
#include "runner/interruptwatcher.h"
#include "runner/htmlreport.h"
#include "runner/jsonreport.h"
#include "runner/junitreport.h"
#include "runner/progressprinter.h"
#include "runner/resulttable.h"
#include "runner/runcommandline.h"
#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "core/outputclashes.h"
#include "core/outputfile.h"
#include "monitor/tracerotation.h"
#include "runner/replayunits.h"
#include "runner/reportdevice.h"
#include "runner/reportspill.h"
#include "runner/rundigest.h"
#include "runner/sequenceplan.h"
#include "runner/simulatedunits.h"
#include "runner/stepcursor.h"

#include "link/networkaddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ExitPassed = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// The bench, not the unit: a port that did not open, a unit lost, a report
// that could not be written.
constexpr int ExitRigProblem = 3;
// --quiet: a line of counts this often.
constexpr int QuietSummaryEveryMs = 60000;

// Every message names what the sequence and the system gave (titles,
// devices, the programs that hold a port): never raw on the terminal.
void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = TerminalText::shownLines(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &text)
{
    print(stderr, QStringLiteral("cardtool run: %1\nTry \"cardtool run --help\" for the options.\n").arg(text));
    return ExitUsage;
}

// A report goes where it is asked to; a path that cannot take it is an
// error at the start, before any port opens, not after the run.
bool reportWritable(const QString &path, QString *error)
{
    // An empty path means that the report was not asked for, which is no error.
    if (path.isEmpty())
        return true;
    QString reason;
    if (CheckOutputFile(path, &reason))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return false;
}

// A run's outputs against its inputs and each other, before anything opens:
// the first output that is the same file as one of them, in words, or empty.
QString outputClash(const RunOptions &options, const Sequence &sequence)
{
    OutputClashes clashes;
    clashes.addInput(QStringLiteral("the sequence %1").arg(options.sequenceFile), options.sequenceFile);
    clashes.addInput(QStringLiteral("--replay %1").arg(options.replayTrace), options.replayTrace);
    for (const SequenceUnit &unit : sequence.units) {
        const QString recording = ReplayUnits::traceOf(unit.device, sequence.file);
        clashes.addInput(QStringLiteral("the recording %1 of the unit %2").arg(recording, unit.name), recording);
    }
    clashes.addOutput(QStringLiteral("--junit %1").arg(options.junitFile), options.junitFile);
    clashes.addOutput(QStringLiteral("--json %1").arg(options.jsonFile), options.jsonFile);
    clashes.addOutput(QStringLiteral("--html %1").arg(options.htmlFile), options.htmlFile);
    if (!options.traceDirectory.isEmpty()) {
        const int pieces = options.traceRotation.maxBytes > 0 ? options.traceRotation.keep : 0;
        for (const SequenceUnit &unit : sequence.units) {
            const QString trace = QDir(options.traceDirectory).filePath(unit.name + QStringLiteral(".jsonl"));
            for (const QString &piece : TracePieceNames(trace, pieces))
                clashes.addOutput(QStringLiteral("the trace %1").arg(piece), piece);
        }
    }
    return clashes.firstClash();
}

// Writes a report through write(), a piece at a time (a long run's report
// is copied from its spill files, never held whole). A report that cannot be
// written in full is an error naming the file and the reason. A regular file
// takes the report's name only once it is whole and on the disk: the report
// of an earlier run stays as it was until then, and a first report cut short
// (a full disk) is removed, never left under its name.
bool writeReport(const QString &path, const std::function<bool(QIODevice *, QString *)> &write)
{
    if (path.isEmpty())
        return true;
    OutputStream stream;
    QString reason;
    if (stream.open(path, OutputStream::Existing::ReplaceAtClose)) {
        ReportDevice device(stream);
        device.open(QIODevice::WriteOnly);
        if (write(&device, &reason) && stream.close())
            return true;
        stream.discard();
    }
    if (reason.isEmpty())
        reason = stream.errorString();
    print(stderr, QStringLiteral("cardtool run: cannot write %1: %2\n").arg(path, reason));
    return false;
}

} // namespace

int RunMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cardtool"));

    RunCommandLine commandLine;
    switch (commandLine.parse(QCoreApplication::arguments().mid(2))) {
    case RunCommandLine::Outcome::Help:
        print(stdout, RunCommandLine::helpText());
        return ExitPassed;
    case RunCommandLine::Outcome::Error:
        return usageError(commandLine.errorText());
    case RunCommandLine::Outcome::Run:
        break;
    }
    const RunOptions &options = commandLine.options();

    // Everything that can be wrong with the sequence is found before a port opens.
    SequenceOptions sequenceOptions;
    sequenceOptions.simulate = options.simulate;
    sequenceOptions.ports = options.ports;
    sequenceOptions.units = options.units;
    sequenceOptions.replay = !options.replayTrace.isEmpty();
    sequenceOptions.stepPatterns = options.stepPatterns;
    Sequence sequence;
    SequenceError sequenceError;
    if (!loadSequence(options.sequenceFile, sequenceOptions, &sequence, &sequenceError)) {
        print(stderr, sequenceError.text() + QLatin1Char('\n'));
        return ExitUsage;
    }
    if (const QString clash = outputClash(options, sequence); !clash.isEmpty())
        return usageError(clash);
    QString error;
    if (!reportWritable(options.junitFile, &error) || !reportWritable(options.jsonFile, &error)
        || !reportWritable(options.htmlFile, &error))
        return usageError(error);

    if (options.check) {
        print(stdout, planText(sequence, options.simulate > 0));
        QStringList missing;
        for (const SequenceUnit &unit : std::as_const(sequence.units)) {
            // A network line's server is not asked: --check sends nothing.
            if (options.simulate == 0 && !NetworkAddress::isNetworkName(unit.device) && !QFileInfo::exists(unit.device))
                missing << QStringLiteral("cardtool run: the device %1 of the unit %2 is not there\n").arg(unit.device, unit.name);
        }
        print(stderr, missing.join(QString()));
        return missing.isEmpty() ? ExitPassed : ExitUsage;
    }

    // Every unit holds descriptors (its port, its thread's event loop, a pty,
    // a trace, spill files): a run that would run out midway is refused now,
    // with the numbers, before anything opens.
    DescriptorNeeds needs;
    needs.units = int(sequence.units.size());
    needs.simulated = options.simulate > 0 || !options.replayTrace.isEmpty();
    needs.traces = !options.traceDirectory.isEmpty();
    needs.reports = !options.junitFile.isEmpty() || !options.jsonFile.isEmpty();
    if (const QString shortfall = DescriptorShortfall(needs, RaiseDescriptorLimit()); !shortfall.isEmpty()) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(shortfall));
        return ExitRigProblem;
    }

    SimulatedUnits simulated;
    if (options.simulate > 0 && !simulated.start(options.simulate, sequence.line, sequence.bccMode, &error)) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(error));
        return ExitRigProblem;
    }
    ReplayUnits replays;
    QList<UnitTarget> targets;
    for (qsizetype i = 0; i < sequence.units.size(); ++i) {
        const SequenceUnit &unit = sequence.units.at(i);
        UnitTarget target;
        target.name = unit.name;
        target.device = unit.device;
        target.line = unit.line;
        target.bccMode = unit.bccMode;
        target.replayToEnd = options.replayToEnd;
        if (options.simulate > 0) {
            target.simulated = &simulated.unit(int(i));
            target.dropTranscript = true;
            target.device = target.simulated->devicePath();
        }
        const QString replayTrace =
            !options.replayTrace.isEmpty() ? options.replayTrace : ReplayUnits::traceOf(unit.device, sequence.file);
        if (!replayTrace.isEmpty()) {
            QString note;
            target.replay = replays.start(replayTrace, unit.line, &error, &note);
            if (!target.replay) {
                print(stderr, QStringLiteral("cardtool run: %1: %2\n").arg(unit.name, error));
                return ExitUsage;
            }
            if (!note.isEmpty())
                print(stderr, QStringLiteral("cardtool run: %1: %2\n").arg(unit.name, note));
            target.device = target.replay->devicePath();
        }
        targets.append(target);
    }

    RunController controller(sequence, targets);
    controller.setTraceRotation(options.traceRotation);
    const OutputStream::Existing existingTraces =
        options.overwriteTraces ? OutputStream::Existing::Overwrite : OutputStream::Existing::Refuse;
    if (!options.traceDirectory.isEmpty()
        && !controller.setTraceDirectory(options.traceDirectory, existingTraces, &error))
        return usageError(error);
    if (!controller.keepReports(!options.junitFile.isEmpty(), !options.jsonFile.isEmpty(), &error)) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(error));
        return ExitRigProblem;
    }
    if (!options.htmlFile.isEmpty())
        controller.keepDigests();

    QStringList unitNames;
    for (const UnitTarget &target : std::as_const(targets))
        unitNames << target.name;
    ProgressPrinter progress(unitNames, stepCount(sequence.steps), ::isatty(STDOUT_FILENO) == 1, stdout);
    if (options.quiet)
        progress.setQuiet(QuietSummaryEveryMs);
    QObject::connect(&controller, &RunController::stepStarted, &progress, &ProgressPrinter::stepStarted);
    QObject::connect(&controller, &RunController::stepFinished, &progress, &ProgressPrinter::stepFinished);

    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &controller, [&](int) {
        progress.interrupted();
        print(stderr, QStringLiteral("cardtool run: interrupted; closing the ports\n"));
        controller.cancel();
    });
    QObject::connect(&controller, &RunController::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    controller.start();
    app.exec();
    progress.finish();

    const RunRecord record = controller.record();
    print(stdout, resultTable(record, options.quiet));
    for (const UnitRecord &unit : record.units) {
        if (!unit.replayShort.isEmpty())
            print(stderr, QStringLiteral("cardtool run: %1: %2\n").arg(unit.name, unit.replayShort));
    }
    // A trace that lost records (a full disk) counts as a report that could
    // not be written.
    bool tracesWritten = true;
    QStringList writeProblems; // what could not be written, for the top of the HTML page
    for (const QString &failure : controller.finishTraces()) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(failure));
        writeProblems << failure;
        tracesWritten = false;
    }

    const auto status = [&](bool reportsWritten) {
        if (interrupts.signalNumber() != 0)
            return 128 + interrupts.signalNumber();
        if (!reportsWritten || record.rigProblem())
            return ExitRigProblem;
        return record.passed() ? ExitPassed : ExitFailed;
    };
    // The JSON states the status that the run ends with, so the JUnit goes first.
    const bool junitWritten = writeReport(options.junitFile, [&](QIODevice *out, QString *reason) {
        return writeJunit(record, out, reason);
    });
    if (!junitWritten)
        writeProblems << QStringLiteral("the JUnit report %1").arg(options.junitFile);
    bool written = junitWritten && tracesWritten;
    for (const UnitRecord &unit : record.units) {
        if (unit.spill && !unit.spill->errorString().isEmpty()) {
            print(stderr, QStringLiteral("cardtool run: the reports lost steps of %1: %2\n")
                              .arg(unit.name, unit.spill->errorString()));
            writeProblems << QStringLiteral("the reports lost steps of %1: %2").arg(unit.name, unit.spill->errorString());
            written = false;
        }
    }
    const bool jsonWritten = writeReport(options.jsonFile, [&](QIODevice *out, QString *reason) {
        return writeJson(record, status(written), out, reason);
    });
    if (!jsonWritten)
        writeProblems << QStringLiteral("the JSON report %1").arg(options.jsonFile);
    written = jsonWritten && written;
    // The page comes last, so that it can say what else could not be written.
    if (!options.htmlFile.isEmpty()) {
        for (const UnitRecord &unit : record.units) {
            if (unit.interrupted && unit.digest)
                unit.digest->markInterrupted(unit.durationMs);
        }
        const QByteArray page = htmlReport(record, status(written), writeProblems);
        written = writeReport(options.htmlFile, [&](QIODevice *out, QString *reason) {
            return writeAll(out, page, reason);
        }) && written;
    }
    return status(written);
}
