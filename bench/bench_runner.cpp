// The unattended runner at scale: 1, 4, 16 and 32 simulated units side by
// side, each running 20 Reads through its own engine on its own thread, then
// one command that gets no answer, so that every unit waits out ResponseWait
// at once. Prints, per count of units, the round trip of a Read over the
// protocol's lower bound, the end of the unit's blocks against CharWait, and
// the runner's CPU while all units wait. It never fails for slowness.
//
// The same Reads over RFC 2217 follow: each unit's pty served by Debian's
// ser2net on 127.0.0.1 (telnet(rfc2217)), the tool on rfc2217://127.0.0.1:PORT,
// so the network line's ratio stands beside the pty's.
//
//   bench_runner                     1, 4, 16 and 32 units, then 1 and 4 over RFC 2217; 20 Reads each
//   bench_runner --units 2,8 --reads 50 --rfc2217 ""

#include "bench/exchangetiming.h"
#include "bench/processstats.h"

#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "runner/stepcursor.h"
#include "tests/support/ser2netrig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double medianBound = 1.01;
constexpr double worstBound = 1.03;
constexpr double blockEndSlackMs = 10.0;
constexpr double cpuBoundPercent = 0.1;
constexpr int runTimeoutMs = 600000;

const char *verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

// What one unit's thread saw: each block the engine received with the moment
// its gathering ended, where each command began, and its CPU over the wait
// that got no answer. Written on the unit's thread, read after the run.
struct UnitWatch {
    QList<QList<ExchangeTiming::GatheredBlock>> commands; // received blocks, per command
    QList<qint64> commandStartNs;
    qint64 waitStartNs = 0;
    qint64 waitStartCpuNs = 0;
    qint64 waitWallNs = 0;
    qint64 waitCpuNs = 0;

    void onEvent(const LineEvent &event)
    {
        const qint64 now = ProcessStats::monotonicNs();
        if (event.kind == LineEvent::Kind::Sent && event.phase == LineEvent::Phase::Command && event.attempt == 1
            && event.bytes == "\x05") {
            commands.append(QList<ExchangeTiming::GatheredBlock>());
            commandStartNs.append(now);
            waitStartNs = now;
            waitStartCpuNs = ProcessStats::threadCpuNs();
        } else if (event.kind == LineEvent::Kind::Received && !commands.isEmpty()) {
            commands.last().append({event.bytes, now});
        } else if (event.kind == LineEvent::Kind::Verdict && event.outcome == LineEvent::Outcome::NoAnswer) {
            waitWallNs = now - waitStartNs;
            waitCpuNs = ProcessStats::threadCpuNs() - waitStartCpuNs;
        }
    }
};

struct Figures {
    bool rfc2217 = false; // the units behind ser2net
    int units = 0;
    int reads = 0;           // timed
    int unpaired = 0;        // left out: the tool's blocks were not the unit's one for one
    int failedSteps = 0;
    double ratioMedian = -1;
    double ratioWorst = -1;
    double worstUnitMedian = -1;
    double blockEndMedianMs = -1;
    double blockEndP99Ms = -1;
    int blocks = 0;
    double cpuPerUnitPercent = -1; // of one core, the units' threads and the run's own thread
    double cpuWorstUnitPercent = -1;
    double wallS = 0;
};

Figures benchUnits(int count, int reads, bool rfc2217, bool verbose)
{
    Figures figures;
    figures.units = count;
    figures.rfc2217 = rfc2217;

    const QByteArray yaml = QStringLiteral("steps:\n"
                                           "  - command: Read\n    repeat: %1\n    expect: {response: DR}\n"
                                           "  - command: Reset\n    simulate: {fault: no-answer, at: enq}\n"
                                           "    expect: no-response\n")
                                .arg(reads)
                                .toLatin1();
    SequenceOptions options;
    options.simulate = count;
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(yaml, QStringLiteral("bench.yaml"), options, &sequence, &error)) {
        std::printf("  the bench's sequence is bad: %s\n", qPrintable(error.text()));
        return figures;
    }

    // The units' transcripts count from their start, which lies between these readings.
    UnitConfig config;
    std::vector<std::unique_ptr<SimulatedUnit>> simulated;
    QList<qint64> unitStartNs;
    QList<UnitTarget> targets;
    for (int i = 0; i < count; ++i) {
        simulated.push_back(std::make_unique<SimulatedUnit>(config));
        QString reason;
        if (!simulated.back()->start(&reason)) {
            std::printf("  cannot start simulated unit %d: %s\n", i + 1, qPrintable(reason));
            return figures;
        }
        unitStartNs.append(ProcessStats::monotonicNs());
        UnitTarget target;
        target.name = sequence.units.at(i).name;
        target.device = simulated.back()->devicePath();
        target.simulated = simulated.back().get();
        targets.append(target);
    }
    Ser2NetRig ser2net;
    if (rfc2217) {
        for (const auto &unit : simulated)
            ser2net.add(Ser2NetRig::Mode::Rfc2217, unit->devicePath());
        QString reason;
        if (!ser2net.start(20000, &reason)) {
            std::printf("  cannot serve the units through ser2net: %s\n", qPrintable(reason));
            return figures;
        }
        for (int i = 0; i < count; ++i)
            targets[i].device = ser2net.deviceName(i);
    }

    std::vector<UnitWatch> watches(static_cast<size_t>(count));
    RunController controller(sequence, targets);
    controller.setLineObserver([&watches](int unit, const LineEvent &event) { watches[size_t(unit)].onEvent(event); });

    // The run's own thread over the wait: from the first unit that starts it
    // to the last that ends it.
    const qint64 waitStep = stepCount(sequence.steps); // the last, from 1
    int waitingUnits = 0;
    qint64 ownCpuStart = 0;
    qint64 ownWallStart = 0;
    qint64 ownCpuNs = 0;
    qint64 ownWallNs = 0;
    QObject::connect(&controller, &RunController::stepStarted, [&](int, qint64 ordinal, const QString &) {
        if (ordinal == waitStep && waitingUnits++ == 0) {
            ownCpuStart = ProcessStats::threadCpuNs();
            ownWallStart = ProcessStats::monotonicNs();
        }
    });
    QObject::connect(&controller, &RunController::stepFinished, [&](const StepProgress &progress) {
        if (progress.status != StepRecord::Status::Passed)
            ++figures.failedSteps;
        if (progress.ordinal == waitStep && --waitingUnits == 0) {
            ownCpuNs = ProcessStats::threadCpuNs() - ownCpuStart;
            ownWallNs = ProcessStats::monotonicNs() - ownWallStart;
        }
    });

    QSignalSpy finished(&controller, &RunController::finished);
    const qint64 wall0 = ProcessStats::monotonicNs();
    controller.start();
    if (!finished.wait(runTimeoutMs)) {
        std::printf("  the run did not finish\n");
        return figures;
    }
    figures.wallS = double(ProcessStats::monotonicNs() - wall0) / 1e9;

    const qint64 characterNs = ExchangeTiming::characterTimeNs(config.lineSettings);
    const int charWait = DefaultCharWait;
    QList<double> ratios;
    QList<double> blockEnds;
    QList<double> unitShares;
    for (int i = 0; i < count; ++i) {
        const UnitWatch &watch = watches[size_t(i)];
        const QList<QList<TranscriptEntry>> commands =
            ExchangeTiming::splitAtHostEnq(simulated[size_t(i)]->transcript());
        QList<double> unitRatios;
        // The Reads; the last command is the wait that got no answer.
        for (qsizetype c = 0; c < qMin<qsizetype>(reads, qMin(commands.size(), watch.commands.size())); ++c) {
            const ExchangeTiming::Exchange exchange =
                ExchangeTiming::pairExchange(commands.at(c), unitStartNs.at(i), characterNs, watch.commands.at(c));
            if (!exchange.paired || exchange.unitBlocks.isEmpty()) {
                ++figures.unpaired;
                continue;
            }
            const qint64 bound = ExchangeTiming::lowerBoundNs(exchange, charWait, characterNs);
            const qint64 measured = exchange.unitBlocks.last().gatheredNs - watch.commandStartNs.at(c);
            unitRatios.append(double(measured) / double(bound));
            if (verbose && double(measured) / double(bound) > 1.02) {
                qint64 previous = watch.commandStartNs.at(c);
                for (const ExchangeTiming::UnitBlock &block : exchange.unitBlocks) {
                    std::printf("      block %2lld chars: host+reaction %.2f ms (reaction %.2f), line %.2f, end %.2f\n",
                                static_cast<long long>(block.block.size()), double(block.startNs - previous) / 1e6,
                                double(block.reactionNs) / 1e6, double(block.lastCharNs - block.startNs) / 1e6,
                                double(block.gatheredNs - block.lastCharNs) / 1e6);
                    previous = block.gatheredNs;
                }
            }
            for (const ExchangeTiming::UnitBlock &block : exchange.unitBlocks)
                blockEnds.append(double(block.gatheredNs - block.lastCharNs) / 1e6);
        }
        ratios += unitRatios;
        const double unitMedian = ExchangeTiming::median(unitRatios);
        figures.worstUnitMedian = std::max(figures.worstUnitMedian, unitMedian);
        if (watch.waitWallNs > 0)
            unitShares.append(100.0 * double(watch.waitCpuNs) / double(watch.waitWallNs));
        if (verbose) {
            QStringList each;
            for (double ratio : std::as_const(unitRatios))
                each << QString::number(ratio, 'f', 4);
            std::printf("    %-6s ratios %s\n", qPrintable(targets.at(i).name), qPrintable(each.join(QLatin1Char(' '))));
        }
        if (verbose)
            std::printf("    %-6s %2lld Reads: ratio median %.4f, worst %.4f; wait %.1f ms, CPU %.3f ms\n",
                        qPrintable(targets.at(i).name), static_cast<long long>(unitRatios.size()), unitMedian,
                        unitRatios.isEmpty() ? -1.0 : *std::max_element(unitRatios.begin(), unitRatios.end()),
                        double(watch.waitWallNs) / 1e6, double(watch.waitCpuNs) / 1e6);
    }
    figures.reads = int(ratios.size());
    figures.ratioMedian = ExchangeTiming::median(ratios);
    figures.ratioWorst = ratios.isEmpty() ? -1 : *std::max_element(ratios.begin(), ratios.end());
    figures.blocks = int(blockEnds.size());
    figures.blockEndMedianMs = ExchangeTiming::median(blockEnds);
    figures.blockEndP99Ms = ExchangeTiming::percentile(blockEnds, 0.99);
    if (!unitShares.isEmpty() && ownWallNs > 0) {
        double sum = 0;
        for (double share : std::as_const(unitShares))
            sum += share;
        const double own = 100.0 * double(ownCpuNs) / double(ownWallNs);
        figures.cpuPerUnitPercent = (sum + own) / double(count);
        figures.cpuWorstUnitPercent = *std::max_element(unitShares.begin(), unitShares.end());
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The unattended runner with many simulated units"));
    parser.addHelpOption();
    const QCommandLineOption unitsOption(QStringLiteral("units"), QStringLiteral("Counts of units (1,4,16,32)."),
                                         QStringLiteral("list"), QStringLiteral("1,4,16,32"));
    const QCommandLineOption readsOption(QStringLiteral("reads"), QStringLiteral("Reads per unit (20)."),
                                         QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption rfc2217Option(QStringLiteral("rfc2217"),
                                           QStringLiteral("Counts of units behind ser2net over RFC 2217 (1,4; empty for none)."),
                                           QStringLiteral("list"), QStringLiteral("1,4"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Every unit's figures."));
    parser.addOptions({unitsOption, readsOption, rfc2217Option, verboseOption});
    parser.process(app);
    const int reads = qMax(1, parser.value(readsOption).toInt());

    std::printf("Runner: simulated units side by side at 9600,e,7,1, %d Reads each, then one command without an "
                "answer\n", reads);
    std::printf("  round trip: from the ENQ to the end of the unit's last block, over the protocol's lower bound\n");
    std::printf("  block end: from the unit's last character to the end of gathering\n");
    std::printf("  CPU: the units' threads and the run's own thread while every unit waits out ResponseWait\n\n");
    QList<Figures> rows;
    for (const bool rfc2217 : {false, true}) {
        const QString counts = parser.value(rfc2217 ? rfc2217Option : unitsOption);
        for (const QString &countText : counts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int count = countText.toInt();
            if (count < 1)
                continue;
            std::printf("%d unit%s%s ...\n", count, count == 1 ? "" : "s", rfc2217 ? " over RFC 2217 (ser2net)" : "");
            std::fflush(stdout);
            rows.append(benchUnits(count, reads, rfc2217, parser.isSet(verboseOption)));
        }
    }

    const double blockBound = DefaultCharWait + blockEndSlackMs;
    std::printf("\n%-7s  %5s  %5s  %-22s  %-22s  %-26s  %s\n", "line", "units", "reads", "round trip median/worst",
                "block end median/p99", "CPU per unit waiting", "run");
    for (const Figures &f : std::as_const(rows)) {
        const bool roundTrip = f.ratioMedian > 0 && f.ratioMedian <= medianBound && f.ratioWorst <= worstBound;
        const bool blockEnd = f.blockEndP99Ms >= 0 && f.blockEndP99Ms <= blockBound;
        const bool cpu = f.cpuPerUnitPercent >= 0 && f.cpuPerUnitPercent < cpuBoundPercent;
        std::printf("%-7s  %5d  %5d  %6.4f / %6.4f  %-4s  %5.1f / %5.1f ms  %-4s  %7.4f %% (worst %.4f)  %-4s  %.1f s%s\n",
                    f.rfc2217 ? "rfc2217" : "pty", f.units, f.reads, f.ratioMedian, f.ratioWorst, verdict(roundTrip), f.blockEndMedianMs,
                    f.blockEndP99Ms, verdict(blockEnd), f.cpuPerUnitPercent, f.cpuWorstUnitPercent, verdict(cpu),
                    f.wallS,
                    f.unpaired || f.failedSteps
                        ? qPrintable(QStringLiteral("  (%1 Reads not paired, %2 steps not passed)")
                                         .arg(f.unpaired)
                                         .arg(f.failedSteps))
                        : "");
    }
    std::printf("\nbounds: round trip median <= %.2f and worst <= %.2f; block end p99 <= CharWait + %.0f = %.0f ms; "
                "CPU < %.1f %% of a core per unit\n",
                medianBound, worstBound, blockEndSlackMs, blockBound, cpuBoundPercent);
    return 0;
}
