#include "runner/runmain.h"

#include "runner/interruptwatcher.h"
#include "runner/jsonreport.h"
#include "runner/junitreport.h"
#include "runner/progressprinter.h"
#include "runner/resulttable.h"
#include "runner/runcommandline.h"
#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "runner/simulatedunits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ExitPassed = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &text)
{
    print(stderr, QStringLiteral("cardtool run: %1\nTry \"cardtool run --help\" for the options.\n").arg(text));
    return ExitUsage;
}

// A report goes where it is asked to; a folder that cannot take it is an
// error at the start, before any port opens, not after the run.
bool reportWritable(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        *error = QStringLiteral("%1 is a folder, not a file").arg(path);
    else if (!folder.isDir())
        *error = QStringLiteral("cannot write %1: the folder %2 does not exist").arg(path, folder.filePath());
    else if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        *error = QStringLiteral("cannot write %1: permission denied").arg(path);
    else
        return true;
    return false;
}

bool writeReport(const QString &path, const QByteArray &contents)
{
    if (path.isEmpty())
        return true;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit())
        return true;
    print(stderr, QStringLiteral("cardtool run: cannot write %1: %2\n").arg(path, file.errorString()));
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
    Sequence sequence;
    SequenceError sequenceError;
    if (!loadSequence(options.sequenceFile, sequenceOptions, &sequence, &sequenceError)) {
        print(stderr, sequenceError.text() + QLatin1Char('\n'));
        return ExitUsage;
    }
    QString error;
    if (!reportWritable(options.junitFile, &error) || !reportWritable(options.jsonFile, &error))
        return usageError(error);

    SimulatedUnits simulated;
    if (options.simulate > 0 && !simulated.start(options.simulate, sequence.line, sequence.bccMode, &error)) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(error));
        return ExitFailed;
    }
    QList<UnitTarget> targets;
    for (qsizetype i = 0; i < sequence.units.size(); ++i) {
        const SequenceUnit &unit = sequence.units.at(i);
        UnitTarget target;
        target.name = unit.name;
        target.device = unit.device;
        target.line = unit.line;
        target.bccMode = unit.bccMode;
        if (options.simulate > 0) {
            target.simulated = &simulated.unit(int(i));
            target.device = target.simulated->devicePath();
        }
        targets.append(target);
    }

    RunController controller(sequence, targets);
    const OutputStream::Existing existingTraces =
        options.overwriteTraces ? OutputStream::Existing::Overwrite : OutputStream::Existing::Refuse;
    if (!options.traceDirectory.isEmpty()
        && !controller.setTraceDirectory(options.traceDirectory, existingTraces, &error))
        return usageError(error);

    QStringList unitNames;
    for (const UnitTarget &target : std::as_const(targets))
        unitNames << target.name;
    QStringList stepTitles;
    for (const SequenceStep &step : std::as_const(sequence.steps))
        stepTitles << step.title;
    ProgressPrinter progress(unitNames, stepTitles, ::isatty(STDOUT_FILENO) == 1, stdout);
    QObject::connect(&controller, &RunController::stepStarted, &progress, &ProgressPrinter::stepStarted);
    QObject::connect(&controller, &RunController::stepFinished, &progress, &ProgressPrinter::stepFinished);

    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &controller, [&](int) {
        print(stderr, QStringLiteral("cardtool run: interrupted; closing the ports\n"));
        controller.cancel();
    });
    QObject::connect(&controller, &RunController::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    controller.start();
    app.exec();
    progress.finish();

    const RunRecord record = controller.record();
    print(stdout, resultTable(record));
    bool written = writeReport(options.junitFile, junitXml(record));
    written = writeReport(options.jsonFile, jsonSummary(record)) && written;
    // A trace that lost records (a full disk) fails the run as a report would.
    for (const QString &failure : controller.finishTraces()) {
        print(stderr, QStringLiteral("cardtool run: %1\n").arg(failure));
        written = false;
    }

    if (interrupts.signalNumber() != 0)
        return 128 + interrupts.signalNumber();
    if (!written)
        return ExitFailed;
    return record.passed() ? ExitPassed : ExitFailed;
}
