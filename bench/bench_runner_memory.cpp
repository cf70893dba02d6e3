// The runner over a long run: N simulated units (8) at the fastest line
// settings run a burn-in loop with faults armed, with JUnit, JSON and traces
// kept, for some minutes (10). Every sample (10 s) prints the process's
// resident memory, threads and open descriptors; at the end the reports are
// written and the growth after the first minute is set against its bound
// (5 MB). It never fails for slowness.
//
//   bench_runner_memory                          8 units, 10 minutes
//   bench_runner_memory --units 4 --minutes 2 --sample 5

#include "bench/processstats.h"
#include "bench/readinggrowth.h"

#include "runner/jsonreport.h"
#include "runner/junitreport.h"
#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "runner/simulatedunits.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 GrowthBoundKb = 5 * 1024;
constexpr qint64 SettleMs = 60 * 1000;

// A burn-in that never ends by itself. A NAK to one frame in four is taken
// up by the repeat; garbage for one data frame in four fails its step, so
// that failures, with their detail, flow through the reports beside passes.
const char burnIn[] = R"(name: memory-burn-in
line: 19200,n,8,1
on-fail: continue
steps:
  - repeat: 100000
    steps:
      - repeat: 100000
        steps:
          - command: Write
            data: ["%B5000111122223333^BURN/IN^3012?", ";5000111122223333=3012?", ";9876543210?"]
            expect: {response: DW}
          - command: Read
            expect: {response: DR, verify: written}
          - command: Status Check
            simulate: {fault: nak, at: frame}
            expect: {response: DA, data: "^S2"}
          - command: Read
            simulate: {fault: garbage, at: data}
            expect: ok
)";

struct Sample {
    qint64 ms;
    ProcessStats::Reading process;
    qint64 steps;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption unitsOption(QStringLiteral("units"), QStringLiteral("Simulated units (8)."), QStringLiteral("N"),
                                         QStringLiteral("8"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("How long (10)."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption sampleOption(QStringLiteral("sample"), QStringLiteral("Seconds between samples (10)."),
                                          QStringLiteral("S"), QStringLiteral("10"));
    parser.addOptions({unitsOption, minutesOption, sampleOption});
    parser.process(app);
    const int units = qMax(1, parser.value(unitsOption).toInt());
    const qint64 durationMs = qint64(qMax(0.1, parser.value(minutesOption).toDouble()) * 60000);
    const int sampleMs = qMax(1, parser.value(sampleOption).toInt()) * 1000;

    SequenceOptions options;
    options.simulate = units;
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(burnIn, QStringLiteral("memory-burn-in.yaml"), options, &sequence, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 2;
    }
    SimulatedUnits simulated;
    QString reason;
    if (!simulated.start(units, sequence.line, sequence.bccMode, &reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    QList<UnitTarget> targets;
    for (int i = 0; i < units; ++i) {
        UnitTarget target;
        target.name = sequence.units.at(i).name;
        target.line = sequence.line;
        target.bccMode = sequence.bccMode;
        target.simulated = &simulated.unit(i);
        target.dropTranscript = true; // as cardtool run --simulate does
        target.device = target.simulated->devicePath();
        targets << target;
    }
    QTemporaryDir traces;
    RunController controller(sequence, targets);
    if (!controller.setTraceDirectory(traces.filePath(QStringLiteral("traces")), OutputStream::Existing::Refuse, &reason)
        || !controller.keepReports(true, true, &reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    qint64 steps = 0;
    qint64 failed = 0;
    QObject::connect(&controller, &RunController::stepFinished, [&](const StepProgress &progress) {
        ++steps;
        failed += progress.status == StepRecord::Status::Failed ? 1 : 0;
    });

    std::printf("runner memory: %d simulated units at 19200,n,8,1, %.1f minutes, JUnit, JSON and traces kept\n",
                units, double(durationMs) / 60000.0);
    std::printf("%8s %10s %8s %12s %10s\n", "time s", "RSS KB", "threads", "descriptors", "steps");
    QList<Sample> samples;
    QElapsedTimer elapsed;
    const auto sample = [&] {
        const Sample s{elapsed.elapsed(), ProcessStats::readNow(), steps};
        samples << s;
        std::printf("%8.0f %10lld %8d %12d %10lld\n", double(s.ms) / 1000.0, s.process.rssKb, s.process.threads,
                    s.process.descriptors, s.steps);
        std::fflush(stdout);
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    QTimer::singleShot(durationMs, &controller, &RunController::cancel);
    QObject::connect(&controller, &RunController::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    elapsed.start();
    controller.start();
    sample();
    sampler.start(sampleMs);
    app.exec();
    sampler.stop();
    const qint64 runMs = elapsed.elapsed();

    // The reports of the whole run, written as cardtool run writes them.
    const RunRecord record = controller.record();
    QFile junit(traces.filePath(QStringLiteral("report.xml")));
    QFile json(traces.filePath(QStringLiteral("report.json")));
    QElapsedTimer writing;
    writing.start();
    bool written = junit.open(QIODevice::WriteOnly) && writeJunit(record, &junit, &reason);
    written = json.open(QIODevice::WriteOnly) && writeJson(record, 0, &json, &reason) && written;
    junit.close();
    json.close();
    sample();
    std::printf("%lld steps in %.0f s (%lld failed, as armed), %.0f steps/s; reports %s: JUnit %lld KB, JSON %lld KB "
                "in %lld ms\n",
                steps, double(runMs) / 1000.0, failed, double(steps) * 1000.0 / double(qMax<qint64>(1, runMs)),
                written ? "written" : qPrintable(QStringLiteral("NOT written (%1)").arg(reason)), junit.size() / 1024,
                json.size() / 1024, writing.elapsed());

    // Growth after the first minute: the highest sample since, over the one at the minute.
    ReadingGrowth growth;
    for (const Sample &s : std::as_const(samples)) {
        if (s.ms >= SettleMs)
            growth.add(s.process);
    }
    if (!growth.settled()) {
        std::printf("the run was shorter than the first minute: no growth to judge\n");
        return 0;
    }
    std::printf("after the first minute: RSS %lld KB -> highest %lld KB, growth %lld KB (bound %lld KB): %s; "
                "threads %d -> %d, descriptors %d -> %d\n",
                growth.first().rssKb, growth.highest().rssKb, growth.rssGrowthKb(), GrowthBoundKb,
                growth.rssGrowthKb() < GrowthBoundKb ? "PASS" : "FAIL", growth.first().threads,
                growth.highest().threads, growth.first().descriptors, growth.highest().descriptors);
    return 0;
}
