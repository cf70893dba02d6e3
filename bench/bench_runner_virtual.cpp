// The runner's own parts in virtual time: N units (8), each a UnitSession on
// a thread of its own with the step cursor, the step judge, the reports'
// spill files and a trace, run S steps (100,000) of a burn-in loop against a
// simulated unit's protocol on a virtual line (virtualunitline.h), so that a
// run that would take days on a real line takes minutes of CPU. A NAK storm
// and garbage for a data frame fail two steps of every five, so that the
// bounded detail of failures fills up and stays full. Every 10,000 steps per
// unit the process's resident memory and threads are printed; at the end the
// JUnit and JSON reports are written from the spills and the growth after the
// first tenth of the steps is set against its bound (5 MB). It never fails
// for slowness.
//
//   bench_runner_virtual                         8 units x 100,000 steps
//   bench_runner_virtual --units 2 --steps 20000 --sample 2000
//   bench_runner_virtual --null                  traces and reports to /dev/null
//   bench_runner_virtual --out DIR               ... to DIR, kept

#include "bench/processstats.h"
#include "bench/readinggrowth.h"

#include "core/outputfile.h"
#include "runner/htmlreport.h"
#include "runner/jsonreport.h"
#include "runner/junitreport.h"
#include "runner/reportspill.h"
#include "runner/rundigest.h"
#include "tests/support/headlesschromium.h"
#include "runner/sequenceparser.h"
#include "runner/stepcursor.h"
#include "runner/tracewriter.h"
#include "runner/unitsession.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"
#include "tests/support/virtualunitline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 GrowthBoundKb = 5 * 1024;
constexpr int StepsPerRound = 5;
const QByteArray LineText = "19200,n,8,1"; // the fastest line the runner's units take

// Five steps a round: a NAK to one frame is taken up by the engine's resend;
// a NAK storm (more NAKs than the engine resends) and garbage for a data
// frame each fail their step, with its detail, beside the passes. Every step
// has a time limit (that never runs out), as a burn-in's would.
QByteArray burnIn(qint64 rounds)
{
    return QByteArray(R"(name: virtual-burn-in
line: )") + LineText + R"(
on-fail: continue
timeout: 5s
steps:
  - repeat: )" + QByteArray::number(rounds) + R"(
    steps:
      - command: Write
        data: ["%B5000111122223333^BURN/IN^3012?", ";5000111122223333=3012?", ";9876543210?"]
        expect: {response: DW}
      - command: Read
        expect: {response: DR, verify: written}
      - command: Status Check
        simulate: {fault: nak, at: frame}
        expect: {response: DA, data: "^S2"}
      - command: Status Check
        simulate: {fault: nak, at: frame, count: 20}
        expect: ok
      - command: Read
        simulate: {fault: garbage, at: data}
        expect: ok
)";
}

// One unit of the run: its record and trace outlive its thread.
struct BenchUnit {
    UnitRecord record;
    TraceWriter trace;
    std::atomic<qint64> steps{0};
    std::atomic<qint64> failed{0};
    qint64 virtualMs = 0;
    QThread *thread = nullptr;
};

struct Sample {
    qint64 stepsPerUnit;
    qint64 ms;
    ProcessStats::Reading process;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The runner's unit sessions in virtual time: memory over many steps."));
    parser.addHelpOption();
    const QCommandLineOption unitsOption(QStringLiteral("units"), QStringLiteral("Units side by side (8)."),
                                         QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption stepsOption(QStringLiteral("steps"),
                                         QStringLiteral("Steps per unit (100000), rounded up to whole rounds of 5."),
                                         QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption sampleOption(QStringLiteral("sample"), QStringLiteral("Steps per unit between samples (10000)."),
                                          QStringLiteral("N"), QStringLiteral("10000"));
    const QCommandLineOption nullOption(QStringLiteral("null"),
                                        QStringLiteral("Traces and reports to /dev/null instead of a temporary folder."));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Traces and reports to this folder, kept (else a temporary one)."),
                                       QStringLiteral("DIR"));
    parser.addOptions({unitsOption, stepsOption, sampleOption, nullOption, outOption});
    parser.process(app);
    const int units = qMax(1, parser.value(unitsOption).toInt());
    const qint64 rounds = qMax<qint64>(1, (parser.value(stepsOption).toLongLong() + StepsPerRound - 1) / StepsPerRound);
    const qint64 stepsPerUnit = rounds * StepsPerRound;
    const qint64 sampleSteps = qMax<qint64>(1, parser.value(sampleOption).toLongLong());
    const bool toNull = parser.isSet(nullOption);
    const QString outFolder = parser.value(outOption);

    SequenceOptions options;
    options.simulate = units;
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(burnIn(rounds), QStringLiteral("virtual-burn-in.yaml"), options, &sequence, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    QString reason;
    if (!outFolder.isEmpty() && !MakeOutputFolder(outFolder, &reason)) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(outFolder), qPrintable(reason));
        return 1;
    }
    const auto outputPath = [&](const QString &name) {
        if (toNull)
            return QStringLiteral("/dev/null");
        return outFolder.isEmpty() ? folder.filePath(name) : QDir(outFolder).filePath(name);
    };

    std::vector<std::unique_ptr<BenchUnit>> benchUnits;
    for (int i = 0; i < units; ++i) {
        auto unit = std::make_unique<BenchUnit>();
        const SequenceUnit &named = sequence.units.at(i);
        auto spill = std::make_shared<ReportSpill>();
        const QString name = sequence.name + QLatin1Char('.') + named.name;
        if (!spill->open(name, junitStepForm(name), jsonStep, &reason)
            || !unit->trace.open(outputPath(named.name + QStringLiteral(".jsonl")),
                                 TraceHeader::current(LineOf(sequence.line), sequence.bccMode),
                                 OutputStream::Existing::Overwrite, &reason)) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 1;
        }
        unit->record.spill = std::move(spill);
        unit->record.digest = std::make_shared<UnitDigest>(lineTimingOf(sequence.line, DefaultCharWait));
        benchUnits.push_back(std::move(unit));
    }

    std::printf("runner in virtual time: %d units x %lld steps (%lld rounds of %d) at %s, JUnit and JSON spilled "
                "and a trace per unit written %s\n",
                units, stepsPerUnit, rounds, StepsPerRound, LineText.constData(),
                toNull ? "to /dev/null" : outFolder.isEmpty() ? "to a temporary folder" : qPrintable(outFolder));
    std::printf("bound: RSS grows less than %lld KB after the first tenth of the steps\n", GrowthBoundKb);
    std::printf("%12s %8s %10s %8s %12s %12s\n", "steps/unit", "time s", "RSS KB", "threads", "descriptors",
                "steps/s");
    std::fflush(stdout);

    QList<Sample> samples;
    QElapsedTimer elapsed;
    // mark: the steps per unit; the last reading, after the reports, shows "end".
    const auto sample = [&](qint64 mark, bool atEnd = false) {
        qint64 total = 0;
        for (const auto &unit : benchUnits)
            total += unit->steps;
        const Sample s{mark, elapsed.elapsed(), ProcessStats::readNow()};
        samples << s;
        const double rate = double(total) * 1000.0 / double(qMax<qint64>(1, s.ms));
        const QByteArray label = atEnd ? QByteArray("end") : QByteArray::number(mark);
        std::printf("%12s %8.1f %10lld %8d %12d %12.0f\n", label.constData(), double(s.ms) / 1000.0,
                    s.process.rssKb, s.process.threads, s.process.descriptors, rate);
        std::fflush(stdout);
    };

    // Each unit as the run starts it: the session made and run on the unit's
    // own thread, here on a virtual line and clock of that thread.
    const std::atomic_bool cancelled{false};
    elapsed.start();
    sample(0);
    for (int i = 0; i < units; ++i) {
        BenchUnit *unit = benchUnits.at(size_t(i)).get();
        const SequenceUnit named = sequence.units.at(i);
        unit->thread = QThread::create([&sequence, &cancelled, unit, named, i] {
            VirtualClock clock;
            VirtualEventPass pass(clock);
            UnitConfig config;
            config.lineSettings = LineText;
            config.bccMode = sequence.bccMode;
            VirtualUnitLine line(config, clock, pass);
            UnitTarget target;
            target.name = named.name;
            target.device = QStringLiteral("virtual-") + named.name;
            target.line = sequence.line;
            target.bccMode = sequence.bccMode;
            target.faults = &line.faults();
            UnitSessionHooks hooks;
            hooks.stepFinished = [unit](const StepProgress &progress) {
                if (progress.status == StepRecord::Status::Failed)
                    ++unit->failed;
                ++unit->steps;
            };
            UnitSession session(i, target, sequence.steps, unit->record, cancelled, &unit->trace, hooks,
                                UnitSessionLine{&line, &clock, &pass});
            session.run();
            unit->virtualMs = clock.nowMs();
        });
        unit->thread->start();
    }

    // Samples as the slowest unit passes each mark.
    qint64 nextMark = sampleSteps;
    for (;;) {
        bool running = false;
        qint64 least = stepsPerUnit;
        for (const auto &unit : benchUnits) {
            running = running || !unit->thread->isFinished();
            least = qMin(least, qint64(unit->steps));
        }
        while (nextMark <= least) {
            sample(nextMark);
            nextMark += sampleSteps;
        }
        if (!running)
            break;
        QThread::msleep(10);
    }
    const qint64 runMs = elapsed.elapsed();
    qint64 steps = 0;
    qint64 failed = 0;
    qint64 virtualMs = 0;
    for (const auto &unit : benchUnits) {
        unit->thread->wait();
        delete unit->thread;
        unit->thread = nullptr;
        steps += unit->steps;
        failed += unit->failed;
        virtualMs = qMax(virtualMs, unit->virtualMs);
    }

    // The reports of the whole run, from the spills, as cardtool run writes them.
    RunRecord run;
    run.sequenceFile = sequence.file;
    run.sequenceName = sequence.name;
    run.stepCount = stepCount(sequence.steps);
    run.started = QDateTime::currentDateTime();
    run.durationMs = runMs;
    QStringList traceFailures;
    for (const auto &unit : benchUnits) {
        run.units.append(unit->record);
        const QString failure = unit->trace.finish();
        if (!failure.isEmpty())
            traceFailures << failure;
    }
    QElapsedTimer writing;
    writing.start();
    QFile junit(outputPath(QStringLiteral("report.xml")));
    QFile json(outputPath(QStringLiteral("report.json")));
    bool written = junit.open(QIODevice::WriteOnly) && writeJunit(run, &junit, &reason);
    written = json.open(QIODevice::WriteOnly) && writeJson(run, 1, &json, &reason) && written;
    junit.close();
    json.close();
    const qint64 writingMs = writing.elapsed();
    // The HTML page: a few MB that a browser opens at once, however long the run.
    writing.restart();
    const QByteArray page = htmlReport(run, 1, QStringList());
    const qint64 pageMs = writing.elapsed();
    const QString pagePath = outputPath(QStringLiteral("report.html"));
    QFile pageFile(pagePath);
    const bool pageWritten = pageFile.open(QIODevice::WriteOnly) && pageFile.write(page) == page.size() && pageFile.flush();
    pageFile.close();
    qint64 traceBytes = 0;
    for (const auto &unit : benchUnits)
        traceBytes += toNull ? 0 : QFileInfo(outputPath(unit->record.name + QStringLiteral(".jsonl"))).size();
    run.units.clear(); // the records' copies go before the last reading
    sample(stepsPerUnit, true);

    std::printf("%lld steps in %.1f s (%lld failed, as armed): %.0f steps/s, %.0f per unit; %.1f minutes of the "
                "line's time per unit\n",
                steps, double(runMs) / 1000.0, failed, double(steps) * 1000.0 / double(qMax<qint64>(1, runMs)),
                double(steps) * 1000.0 / double(qMax<qint64>(1, runMs)) / units, double(virtualMs) / 60000.0);
    if (toNull)
        std::printf("reports %s in %lld ms, traces and reports to /dev/null\n",
                    written ? "written" : qPrintable(QStringLiteral("NOT written (%1)").arg(reason)), writingMs);
    else
        std::printf("reports %s in %lld ms: JUnit %lld MB, JSON %lld MB; traces %lld MB\n",
                    written ? "written" : qPrintable(QStringLiteral("NOT written (%1)").arg(reason)), writingMs,
                    junit.size() >> 20, json.size() >> 20, traceBytes >> 20);
    for (const QString &failure : std::as_const(traceFailures))
        std::printf("%s\n", qPrintable(failure));
    std::printf("HTML report: %.2f MB drawn in %lld ms%s (bound: a few MB)\n", double(page.size()) / 1048576.0, pageMs,
                pageWritten ? "" : ", NOT written");
    if (!toNull && pageWritten && !chromiumProgram().isEmpty()) {
        QElapsedTimer opening;
        opening.start();
        const PageLoad load = loadPage(pagePath, 120000);
        std::printf("HTML report opened in headless chromium in %lld ms (bound 2000 ms, the browser's own start "
                    "included): %s\n",
                    opening.elapsed(), load.loaded ? (load.console.isEmpty() ? "no console message" : "CONSOLE MESSAGES")
                                                   : qPrintable(load.error));
    }

    // Growth after the first tenth: the highest sample since, over the one at the tenth.
    const qint64 settle = stepsPerUnit / 10;
    ReadingGrowth growth;
    qint64 settleMark = 0;
    for (const Sample &s : std::as_const(samples)) {
        if (s.stepsPerUnit < settle)
            continue;
        if (!growth.settled())
            settleMark = s.stepsPerUnit;
        growth.add(s.process);
    }
    std::printf("after the first tenth (%lld steps per unit): RSS %lld KB -> highest %lld KB, growth %lld KB "
                "(bound %lld KB): %s; threads %d -> %d, descriptors %d -> %d\n",
                settleMark, growth.first().rssKb, growth.highest().rssKb, growth.rssGrowthKb(), GrowthBoundKb,
                growth.rssGrowthKb() < GrowthBoundKb ? "PASS" : "FAIL", growth.first().threads,
                growth.highest().threads, growth.first().descriptors, growth.highest().descriptors);
    return 0;
}
