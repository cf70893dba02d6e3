// The unattended runner at scale: 1, 4, 16 and 32 simulated units side by
// side, each running 20 Reads through its own engine on its own thread, then
// one command that gets no answer, so that every unit waits out ResponseWait
// at once. Prints, per count of units, the round trip of a Read over the
// protocol's lower bound, the whole sequence of Reads over its bound (beside
// it a host in Python, bench/python_host.py, doing the same on a unit of its
// own in the same run), the end of the unit's blocks against CharWait, the
// runner's CPU while all units wait and per unit-step, and with --map-calls
// the memory map calls per command. It never fails for slowness.
//
// The same Reads over RFC 2217 follow: each unit's pty served by Debian's
// ser2net on 127.0.0.1 (telnet(rfc2217)), the tool on rfc2217://127.0.0.1:PORT,
// so the network line's figures stand beside the pty's (rows "N rfc2217").
//
//   bench_runner                     1, 4, 16 and 32 units, then 1 and 4 over RFC 2217; 20 Reads each
//   bench_runner --rfc2217 ""        without the network rows
//   bench_runner --units 2,8 --reads 50
//   bench_runner --units 256 --map-calls

#include "bench/exchangetiming.h"
#include "bench/processstats.h"

#include "runner/runcontroller.h"
#include "runner/sequenceparser.h"
#include "runner/stepcursor.h"
#include "tests/support/ser2netrig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
// Added to DefaultCharWait for the block end bound, because gathering has to sit out CharWait
// after the last character before it can call a block ended.
constexpr double blockEndSlackMs = 10.0;
constexpr double cpuBoundPercent = 0.1;
// Held against the worst unit's sequence, not the median, so one slow unit fails the row.
constexpr double sequenceBound = 1.01;
// Memory map calls (mmap, mremap, munmap) per command: the receive path builds
// no buffer large enough to come from the map.
constexpr double mapCallsBound = 0;
// Ten minutes. It limits a run in this process and also the strace child in mapCalls(), which
// repeats whole runs.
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
    // Runs in step with commands: onEvent() appends to both at once, so index c means the same
    // command in each, and judgeReads() relies on that.
    QList<qint64> commandStartNs;
    qint64 waitStartNs = 0;
    qint64 waitStartCpuNs = 0;
    qint64 waitWallNs = 0;
    qint64 waitCpuNs = 0;
    // -1 means that no command has begun yet, which lets the first ENQ be told from later ones.
    qint64 firstCpuNs = -1; // the thread's CPU at the first command
    qint64 stepsCpuNs = 0;  // from the first command to the end of the last
    QByteArray frame;       // the first command's frame, for the Python host

    // Sorts the engine's line events into commands. An ENQ sent at the first attempt opens a
    // command, received blocks go to the command opened last, and a NoAnswer verdict closes the
    // wait. The clock is read first, so the work done below does not shift the stamps.
    void onEvent(const LineEvent &event)
    {
        const qint64 now = ProcessStats::monotonicNs();
        // Keeps the first command block that starts with STX and skips the lone ENQ before it.
        // benchPythonHost() sends these same bytes, so both hosts do the same exchange.
        if (event.kind == LineEvent::Kind::Sent && event.phase == LineEvent::Phase::Command && frame.isEmpty()
            && event.bytes.startsWith('\x02'))
            frame = event.bytes;
        // A repeated ENQ has a higher attempt number and opens nothing new. Its time therefore
        // counts in the command's round trip, and the lists keep one entry per command.
        if (event.kind == LineEvent::Kind::Sent && event.phase == LineEvent::Phase::Command && event.attempt == 1
            && event.bytes == "\x05") {
            if (firstCpuNs < 0)
                firstCpuNs = ProcessStats::threadCpuNs();
            commands.append(QList<ExchangeTiming::GatheredBlock>());
            commandStartNs.append(now);
            // Set again at each command, as nobody knows here which one will go unanswered. When
            // the NoAnswer verdict comes, these hold the start of the command that got it.
            waitStartNs = now;
            waitStartCpuNs = ProcessStats::threadCpuNs();
        } else if (event.kind == LineEvent::Kind::Received && !commands.isEmpty()) {
            // Blocks that arrive before the first ENQ belong to no command and are dropped; last()
            // on an empty list would be invalid.
            commands.last().append({event.bytes, now});
        } else if (event.kind == LineEvent::Kind::Verdict && event.outcome == LineEvent::Outcome::NoAnswer) {
            // The wait runs from the first attempt's ENQ to this verdict, so any repeats in
            // between are part of it. A later NoAnswer verdict for the same command would
            // overwrite the figures with the longer span.
            waitWallNs = now - waitStartNs;
            waitCpuNs = ProcessStats::threadCpuNs() - waitStartCpuNs;
            stepsCpuNs = ProcessStats::threadCpuNs() - firstCpuNs;
        }
    }
};

// One row of the table. The figures that start at -1 have not been measured; printRow() turns that
// into FAIL or an empty column, so a run that ended early can return the struct as it is.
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
    // The units' shares and the own thread's share are added up and divided by the number of
    // units, so the cost of the shared thread is spread over them.
    double cpuPerUnitPercent = -1; // of one core, the units' threads and the run's own thread
    double cpuWorstUnitPercent = -1;
    double sequenceMedian = -1; // the Reads one after the other, over their bound
    double sequenceWorst = -1;
    double runnerCpuPerStepMs = -1;  // the units' threads, per unit and step
    double processCpuPerStepMs = -1; // the whole process (the simulated units too)
    double wallS = 0;
    QByteArray frame;
};

// One unit's Reads judged against its transcript: each round trip, the ends
// of its blocks, and the whole sequence over its bound.
struct ReadsJudged {
    QList<double> ratios;
    QList<double> blockEnds;
    double sequence = -1; // -1 when a Read did not pair
    int unpaired = 0;
};

// Matches command c of the unit's transcript with the blocks the host gathered for command c, and
// sets the measured times against the bound worked out from that pair. Both callers, the runner's
// and the Python host's, pass commandStartNs and gathered with equal lengths; the loop checks the
// length of gathered alone.
ReadsJudged judgeReads(const QList<TranscriptEntry> &transcript, qint64 unitStartNs, qint64 characterNs,
                       const QList<qint64> &commandStartNs, const QList<QList<ExchangeTiming::GatheredBlock>> &gathered,
                       int reads, bool verbose)
{
    ReadsJudged judged;
    const int charWait = DefaultCharWait;
    const QList<QList<TranscriptEntry>> commands = ExchangeTiming::splitAtHostEnq(transcript);
    // Cuts off the closing command that gets no answer, since it comes after the Reads: with 20
    // Reads and 21 commands on both sides, 20 are judged. If either side recorded fewer, the
    // shorter one decides and no index runs past its end.
    const qsizetype count = qMin<qsizetype>(reads, qMin(commands.size(), gathered.size()));
    qint64 sequenceBoundNs = 0;
    qint64 sequenceEndNs = 0;
    for (qsizetype c = 0; c < count; ++c) {
        const ExchangeTiming::Exchange exchange =
            ExchangeTiming::pairExchange(commands.at(c), unitStartNs, characterNs, gathered.at(c));
        // A Read whose blocks do not match gives no ratio and no block ends, and its missing share
        // of the bound makes the sequence meaningless, so that stays at -1 below.
        if (!exchange.paired || exchange.unitBlocks.isEmpty()) {
            ++judged.unpaired;
            continue;
        }
        const qint64 bound = ExchangeTiming::lowerBoundNs(exchange, charWait, characterNs);
        // From the host's ENQ to the end of gathering the unit's last block. With a bound of 400
        // ms, a measured 402 ms gives a ratio of 1.005.
        const qint64 measured = exchange.unitBlocks.last().gatheredNs - commandStartNs.at(c);
        judged.ratios.append(double(measured) / double(bound));
        // Before the next ENQ the host's last block of the previous command still has to cross the
        // line, which no single Read's bound contains. The first Read has nothing before it, so 20
        // Reads add 19 such times.
        sequenceBoundNs += bound + (c > 0 ? ExchangeTiming::hostLastBlockNs(commands.at(c - 1), characterNs) : 0);
        sequenceEndNs = exchange.unitBlocks.last().gatheredNs;
        // Splits up a slow Read block by block to show where the time went. The first block is
        // counted from the ENQ and the later ones from the end of gathering the block before.
        if (verbose && double(measured) / double(bound) > 1.02) {
            qint64 previous = commandStartNs.at(c);
            for (const ExchangeTiming::UnitBlock &block : exchange.unitBlocks) {
                std::printf("      block %2lld chars: host+reaction %.2f ms (reaction %.2f), line %.2f, end %.2f\n",
                            static_cast<long long>(block.block.size()), double(block.startNs - previous) / 1e6,
                            double(block.reactionNs) / 1e6, double(block.lastCharNs - block.startNs) / 1e6,
                            double(block.gatheredNs - block.lastCharNs) / 1e6);
                previous = block.gatheredNs;
            }
        }
        // Contains the CharWait silence that ends a block, so a good figure lies near CharWait and
        // not near zero.
        for (const ExchangeTiming::UnitBlock &block : exchange.unitBlocks)
            judged.blockEnds.append(double(block.gatheredNs - block.lastCharNs) / 1e6);
    }
    // A whole sequence needs all its Reads judged. One missing or unpaired Read would leave its
    // time in the span but not in the bound, and the ratio would come out too high.
    if (count == reads && judged.unpaired == 0 && count > 0)
        judged.sequence = double(sequenceEndNs - commandStartNs.at(0)) / double(sequenceBoundNs);
    return judged;
}

// Starts the units, runs one sequence over all of them through a RunController, then judges what
// the watches and the transcripts recorded. On a failure it prints the reason and returns the
// figures as far as they got. It needs a QCoreApplication, as the wait for the end runs an event
// loop.
Figures benchUnits(int count, int reads, bool rfc2217, bool verbose)
{
    Figures figures;
    figures.units = count;
    figures.rfc2217 = rfc2217;

    // The Reset is told to meet silence and also expects it, so its step passes when no answer
    // comes. It stands last, and judgeReads(), waitStep and the CPU figures build on that order.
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
    // Declared before the controller and so destroyed after it: the targets hold plain pointers to
    // these units. The unique_ptr keeps a unit at its address while the vector grows.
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
        // Taken right after start() returns and handed to judgeReads() as the zero of the
        // transcript's times. Work put between the two calls would shift the unit's characters
        // against the host's stamps.
        unitStartNs.append(ProcessStats::monotonicNs());
        UnitTarget target;
        target.name = sequence.units.at(i).name;
        target.device = simulated.back()->devicePath();
        target.simulated = simulated.back().get();
        targets.append(target);
    }
    Ser2NetRig ser2net;
    if (rfc2217) {
        // Added in the order of the units, because deviceName(i) below is looked up by the same
        // index.
        for (const auto &unit : simulated)
            ser2net.add(Ser2NetRig::Mode::Rfc2217, unit->devicePath());
        QString reason;
        if (!ser2net.start(20000, &reason)) {
            std::printf("  cannot serve the units through ser2net: %s\n", qPrintable(reason));
            return figures;
        }
        // The tool now opens the network name, while target.simulated still points to the unit
        // behind it, whose transcript is judged as in the pty runs.
        for (int i = 0; i < count; ++i)
            targets[i].device = ser2net.deviceName(i);
    }

    // Sized once before the run and never resized, since the observer keeps a reference to it. A
    // unit's events touch that unit's element alone, so the threads need no lock between them.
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
    // Connected without a context object, so the lambda runs directly in the emitting thread, and
    // threadCpuNs() reads that thread's CPU time. A queued connection to another thread would
    // measure the wrong one.
    QObject::connect(&controller, &RunController::stepStarted, [&](int, qint64 ordinal, const QString &) {
        // The count goes up at the last step only, and the first unit to get there takes the
        // readings. With 4 units it climbs from 0 to 4, and the later three leave the start alone.
        if (ordinal == waitStep && waitingUnits++ == 0) {
            ownCpuStart = ProcessStats::threadCpuNs();
            ownWallStart = ProcessStats::monotonicNs();
        }
    });
    QObject::connect(&controller, &RunController::stepFinished, [&](const StepProgress &progress) {
        if (progress.status != StepRecord::Status::Passed)
            ++figures.failedSteps;
        // Counts down what stepStarted counted up; the unit that brings it to zero closes the
        // span. Should it reach zero before another unit starts to wait, the readings begin again
        // and the last span stands.
        if (progress.ordinal == waitStep && --waitingUnits == 0) {
            ownCpuNs = ProcessStats::threadCpuNs() - ownCpuStart;
            ownWallNs = ProcessStats::monotonicNs() - ownWallStart;
        }
    });

    // Must exist before start(), or a run that ends quickly could emit the signal with nobody
    // recording it.
    QSignalSpy finished(&controller, &RunController::finished);
    const qint64 wall0 = ProcessStats::monotonicNs();
    const qint64 processCpu0 = ProcessStats::processCpuNs();
    controller.start();
    // Runs the event loop until the signal arrives or the time is up.
    if (!finished.wait(runTimeoutMs)) {
        std::printf("  the run did not finish\n");
        return figures;
    }
    const qint64 processCpuNs = ProcessStats::processCpuNs() - processCpu0;
    figures.wallS = double(ProcessStats::monotonicNs() - wall0) / 1e9;

    const qint64 characterNs = ExchangeTiming::characterTimeNs(config.lineSettings);
    QList<double> ratios;
    QList<double> blockEnds;
    QList<double> unitShares;
    QList<double> sequences;
    qint64 runnerCpuNs = 0;
    for (int i = 0; i < count; ++i) {
        const UnitWatch &watch = watches[size_t(i)];
        // The Reads; the last command is the wait that got no answer.
        const ReadsJudged judged = judgeReads(simulated[size_t(i)]->transcript(), unitStartNs.at(i), characterNs,
                                              watch.commandStartNs, watch.commands, reads, verbose);
        const QList<double> &unitRatios = judged.ratios;
        figures.unpaired += judged.unpaired;
        ratios += unitRatios;
        blockEnds += judged.blockEnds;
        // Units with an unpaired Read carry -1 here and are left out, so they cannot pull the
        // median or the worst down.
        if (judged.sequence > 0)
            sequences.append(judged.sequence);
        runnerCpuNs += watch.stepsCpuNs;
        if (figures.frame.isEmpty())
            figures.frame = watch.frame;
        const double unitMedian = ExchangeTiming::median(unitRatios);
        figures.worstUnitMedian = std::max(figures.worstUnitMedian, unitMedian);
        // Stays out when the unit never got its NoAnswer verdict, which also avoids dividing by
        // zero. As an example, 1 ms of CPU in a wait of 2000 ms is 0.05 percent.
        if (watch.waitWallNs > 0)
            unitShares.append(100.0 * double(watch.waitCpuNs) / double(watch.waitWallNs));
        if (verbose) {
            QStringList each;
            for (double ratio : std::as_const(unitRatios))
                each << QString::number(ratio, 'f', 4);
            std::printf("    %-6s ratios %s\n", qPrintable(targets.at(i).name), qPrintable(each.join(QLatin1Char(' '))));
        }
        if (verbose)
            std::printf("    %-6s %2lld Reads: ratio median %.4f, worst %.4f; sequence %.4f; wait %.1f ms, CPU %.3f ms\n",
                        qPrintable(targets.at(i).name), static_cast<long long>(unitRatios.size()), unitMedian,
                        unitRatios.isEmpty() ? -1.0 : *std::max_element(unitRatios.begin(), unitRatios.end()),
                        judged.sequence, double(watch.waitWallNs) / 1e6, double(watch.waitCpuNs) / 1e6);
    }
    // The unanswered Reset counts as a step too: 4 units with 20 Reads make 84 unit-steps.
    const double unitSteps = double(count) * double(reads + 1);
    figures.runnerCpuPerStepMs = double(runnerCpuNs) / 1e6 / unitSteps;
    figures.processCpuPerStepMs = double(processCpuNs) / 1e6 / unitSteps;
    figures.sequenceMedian = ExchangeTiming::median(sequences);
    // max_element() on an empty list returns end(), which must not be read, hence the -1.
    figures.sequenceWorst = sequences.isEmpty() ? -1 : *std::max_element(sequences.begin(), sequences.end());
    figures.reads = int(ratios.size());
    figures.ratioMedian = ExchangeTiming::median(ratios);
    figures.ratioWorst = ratios.isEmpty() ? -1 : *std::max_element(ratios.begin(), ratios.end());
    figures.blocks = int(blockEnds.size());
    figures.blockEndMedianMs = ExchangeTiming::median(blockEnds);
    figures.blockEndP99Ms = ExchangeTiming::percentile(blockEnds, 0.99);
    // With 4 units at 0.04 percent each and the own thread at 0.08, the figure is (0.16 + 0.08) /
    // 4 = 0.06 percent. The worst unit's figure leaves the own thread out.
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

// The peer: bench/python_host.py runs the same Reads on a simulated unit of
// its own and says when it sent each ENQ and gathered each block.
Figures benchPythonHost(int reads, const QByteArray &frame, bool verbose)
{
    Figures figures;
    figures.units = 1;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The frame is empty when the runner's first row sent no command, and then there is nothing to
    // compare.
    if (python.isEmpty() || frame.isEmpty()) {
        std::printf("  no python3, or no frame of the runner's to send: the Python host is left out\n");
        return figures;
    }
    UnitConfig config;
    SimulatedUnit unit(config);
    QString reason;
    if (!unit.start(&reason)) {
        std::printf("  cannot start the Python host's simulated unit: %s\n", qPrintable(reason));
        return figures;
    }
    const qint64 unitStartNs = ProcessStats::monotonicNs();
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The frame holds control characters such as STX, so it travels as hex on the command line.
    // Standard output stays with the QProcess for the JSON lines, while errors go straight to the
    // terminal.
    host.start(python, {QStringLiteral(CARDTOOL_BENCH_SOURCE_DIR "/python_host.py"), unit.devicePath(),
                        QString::number(reads), QString::fromLatin1(frame.toHex())});
    const qint64 wall0 = ProcessStats::monotonicNs();
    // The limit grows with the Reads: 20 of them get 70 s. waitForFinished() also returns false if
    // python could not be started. The kill and the second wait see the script off before its unit
    // is destroyed.
    if (!host.waitForFinished(reads * 3000 + 10000) || host.exitCode() != 0) {
        std::printf("  the Python host did not finish its Reads\n");
        host.kill();
        host.waitForFinished(5000);
        return figures;
    }
    figures.wallS = double(ProcessStats::monotonicNs() - wall0) / 1e9;
    QList<qint64> commandStartNs;
    QList<QList<ExchangeTiming::GatheredBlock>> gathered;
    // A line that is not a JSON object, such as the empty piece after the last newline, parses to
    // an empty object and is skipped.
    for (const QByteArray &line : host.readAllStandardOutput().split('\n')) {
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        if (command.isEmpty())
            continue;
        // These times are set against unitStartNs from ProcessStats::monotonicNs(), so the script
        // has to stamp with the same clock, in nanoseconds. toInteger() keeps them exact, where a
        // double would lose digits above 2^53.
        commandStartNs.append(command.value(QLatin1String("enq")).toInteger());
        QList<ExchangeTiming::GatheredBlock> blocks;
        for (const QJsonValue block : command.value(QLatin1String("blocks")).toArray())
            blocks.append({QByteArray::fromHex(block[0].toString().toLatin1()), block[1].toInteger()});
        gathered.append(blocks);
    }
    const ReadsJudged judged = judgeReads(unit.transcript(), unitStartNs,
                                          ExchangeTiming::characterTimeNs(config.lineSettings), commandStartNs,
                                          gathered, reads, verbose);
    figures.reads = int(judged.ratios.size());
    // Reads the script printed no line for count as unpaired as well: of 20 wanted, 18 printed and
    // 1 of those mismatched gives 3.
    figures.unpaired = judged.unpaired + int(qMax<qsizetype>(0, reads - gathered.size()));
    figures.ratioMedian = ExchangeTiming::median(judged.ratios);
    figures.ratioWorst = judged.ratios.isEmpty() ? -1 : *std::max_element(judged.ratios.begin(), judged.ratios.end());
    figures.blockEndMedianMs = ExchangeTiming::median(judged.blockEnds);
    figures.blockEndP99Ms = ExchangeTiming::percentile(judged.blockEnds, 0.99);
    figures.sequenceMedian = figures.sequenceWorst = judged.sequence;
    return figures;
}

// The memory map calls of a run of this program, counted by strace: mmap,
// mremap and munmap together, or -1 when strace cannot be run.
qint64 mapCalls(int units, int reads)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QTemporaryDir dir;
    if (strace.isEmpty() || !dir.isValid())
        return -1;
    const QString summary = dir.filePath(QStringLiteral("strace.txt"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f is needed to count the threads the units run on, and --seccomp-bpf, which works only
    // together with -f, stops the process just for the traced calls and so disturbs the timing
    // less. --map-calls is not passed on, or the child would start strace again.
    child.start(strace, {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("--seccomp-bpf"),
                         QStringLiteral("-e"), QStringLiteral("trace=mmap,mremap,munmap"), QStringLiteral("-o"), summary,
                         QCoreApplication::applicationFilePath(), QStringLiteral("--units"), QString::number(units),
                         QStringLiteral("--reads"), QString::number(reads), QStringLiteral("--no-peer")});
    if (!child.waitForFinished(runTimeoutMs) || child.exitCode() != 0)
        return -1;
    QFile file(summary);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "% time seconds usecs/call calls [errors] syscall", one row a call.
    qint64 calls = 0;
    // The errors column is there only when a call failed, so the count is taken fourth from the
    // left and the name from the end. The heading and the total row end in other words and drop
    // out. A row "60.00 0.000120 3 40 mmap" adds 40.
    for (const QByteArray &row : file.readAll().split('\n')) {
        const QList<QByteArray> fields = row.simplified().split(' ');
        if (fields.size() >= 5 && (fields.last() == "mmap" || fields.last() == "mremap" || fields.last() == "munmap"))
            calls += fields.at(3).toLongLong();
    }
    return calls;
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
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Every unit's figures."));
    const QCommandLineOption noPeerOption(QStringLiteral("no-peer"), QStringLiteral("Without the Python host."));
    const QCommandLineOption mapCallsOption(QStringLiteral("map-calls"),
                                            QStringLiteral("Also count the memory map calls per command (strace)."));
    const QCommandLineOption rfc2217Option(QStringLiteral("rfc2217"),
                                           QStringLiteral("Counts of units behind ser2net over RFC 2217 (1,4; empty for none)."),
                                           QStringLiteral("list"), QStringLiteral("1,4"));
    parser.addOptions({unitsOption, readsOption, verboseOption, noPeerOption, mapCallsOption, rfc2217Option});
    parser.process(app);
    // Text that is no number reads as 0 and becomes 1, so there is at least one Read to divide by
    // and to judge.
    const int reads = qMax(1, parser.value(readsOption).toInt());
    const bool verbose = parser.isSet(verboseOption);

    std::printf("Runner: simulated units side by side at 9600,e,7,1, %d Reads each, then one command without an "
                "answer\n", reads);
    std::printf("  round trip: from the ENQ to the end of the unit's last block, over the protocol's lower bound\n");
    std::printf("  sequence: from the first ENQ to the end of the last Read, over the Reads' bounds and, between two\n"
                "    commands, the host's closing ACK's time on the line (%.2f ms)\n",
                double(ExchangeTiming::characterTimeNs(UnitConfig().lineSettings)) / 1e6);
    std::printf("  block end: from the unit's last character to the end of gathering\n");
    std::printf("  CPU waiting: the units' threads and the run's own thread while every unit waits out ResponseWait\n");
    std::printf("  CPU per unit-step: a unit's thread over all its steps; in brackets the whole process with the\n"
                "    simulated units\n\n");
    QList<Figures> rows;
    // Holds the counts that were really run, for the strace part at the end.
    QList<int> counts;
    for (const QString &countText : parser.value(unitsOption).split(QLatin1Char(','))) {
        const int count = countText.toInt();
        // Skips zero, negative and unreadable entries: "2,x,8" runs 2 and 8 units.
        if (count < 1)
            continue;
        counts.append(count);
        std::printf("%d unit%s ...\n", count, count == 1 ? "" : "s");
        // A run can take minutes, and output to a pipe or file is held back in a buffer; the flush
        // shows at once which run is under way.
        std::fflush(stdout);
        rows.append(benchUnits(count, reads, false, verbose));
    }
    QList<Figures> networkRows;
    for (const QString &countText : parser.value(rfc2217Option).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int count = countText.toInt();
        if (count < 1)
            continue;
        std::printf("%d unit%s over RFC 2217 (ser2net) ...\n", count, count == 1 ? "" : "s");
        std::fflush(stdout);
        networkRows.append(benchUnits(count, reads, true, verbose));
    }
    Figures peer;
    // The Python host needs the frame from the first row, so it runs after the pty rows and not
    // without them.
    const bool withPeer = !parser.isSet(noPeerOption) && !rows.isEmpty();
    if (withPeer) {
        std::printf("the Python host ...\n");
        std::fflush(stdout);
        peer = benchPythonHost(reads, rows.first().frame, verbose);
    }

    const double blockBound = DefaultCharWait + blockEndSlackMs;
    std::printf("\n%5s  %5s  %-22s  %-22s  %-22s  %-26s  %-20s  %s\n", "units", "reads", "round trip median/worst",
                "sequence median/worst", "block end median/p99", "CPU per unit waiting", "CPU per unit-step", "run");
    // Prints one row for the runner, the Python host or the network alike. The tests against zero
    // matter: an unmeasured -1 lies below every upper bound and would otherwise pass.
    auto printRow = [&](const char *name, const Figures &f) {
        const bool roundTrip = f.ratioMedian > 0 && f.ratioMedian <= medianBound && f.ratioWorst <= worstBound;
        const bool sequence = f.sequenceWorst > 0 && f.sequenceWorst <= sequenceBound;
        const bool blockEnd = f.blockEndP99Ms >= 0 && f.blockEndP99Ms <= blockBound;
        const bool cpu = f.cpuPerUnitPercent >= 0 && f.cpuPerUnitPercent < cpuBoundPercent;
        // The Python host's CPU is not measured, so its two CPU columns stay empty instead of
        // showing FAIL.
        const QString cpuText = f.cpuPerUnitPercent < 0 ? QString()
                                                        : QStringLiteral("%1 % (worst %2)  %3")
                                                              .arg(f.cpuPerUnitPercent, 7, 'f', 4)
                                                              .arg(f.cpuWorstUnitPercent, 0, 'f', 4)
                                                              .arg(QLatin1String(verdict(cpu)));
        const QString stepText = f.runnerCpuPerStepMs < 0 ? QString()
                                                          : QStringLiteral("%1 ms (%2)")
                                                                .arg(f.runnerCpuPerStepMs, 0, 'f', 3)
                                                                .arg(f.processCpuPerStepMs, 0, 'f', 3);
        // qPrintable() points into temporary strings, which live until the end of this whole
        // statement; a pointer kept for later would dangle.
        std::printf("%5s  %5d  %6.4f / %6.4f  %-4s  %6.4f / %6.4f  %-4s  %5.1f / %5.1f ms  %-4s  %-32s  %-20s  %.1f s%s\n",
                    name, f.reads, f.ratioMedian, f.ratioWorst, verdict(roundTrip), f.sequenceMedian, f.sequenceWorst,
                    verdict(sequence), f.blockEndMedianMs, f.blockEndP99Ms, verdict(blockEnd), qPrintable(cpuText),
                    qPrintable(stepText), f.wallS,
                    f.unpaired || f.failedSteps
                        ? qPrintable(QStringLiteral("  (%1 Reads not paired, %2 steps not passed)")
                                         .arg(f.unpaired)
                                         .arg(f.failedSteps))
                        : "");
    };
    for (const Figures &f : std::as_const(rows))
        printRow(qPrintable(QString::number(f.units)), f);
    if (withPeer)
        printRow("py", peer);
    for (const Figures &f : std::as_const(networkRows))
        printRow(qPrintable(QStringLiteral("%1 rfc2217").arg(f.units)), f);
    std::printf("\nbounds: round trip median <= %.2f and worst <= %.2f; sequence worst <= %.2f; block end p99 <= "
                "CharWait + %.0f = %.0f ms; CPU waiting < %.1f %% of a core per unit\n",
                medianBound, worstBound, sequenceBound, blockEndSlackMs, blockBound, cpuBoundPercent);

    if (parser.isSet(mapCallsOption)) {
        // Two runs that differ only in their Reads: what the process does to
        // start and end cancels out, and what is left comes with the commands.
        const int more = reads * 3;
        std::printf("\nmemory map calls (mmap, mremap, munmap) per command, strace over %d and %d Reads a unit:\n",
                    reads, more);
        for (int count : std::as_const(counts)) {
            const qint64 fewer = mapCalls(count, reads);
            // When the first count fails there is no point in the second, longer run.
            const qint64 many = fewer < 0 ? -1 : mapCalls(count, more);
            if (fewer < 0 || many < 0) {
                std::printf("%5d units: strace could not count them\n", count);
                continue;
            }
            // With 4 units and 20 against 60 Reads, the difference in calls is divided by 4 * 40 =
            // 160 commands.
            const double perCommand = double(many - fewer) / (double(count) * double(more - reads));
            // The margin of 0.05 forgives a few stray calls: over 160 commands, 7 more calls give
            // 0.04 and pass, 9 give 0.06 and fail.
            std::printf("%5d units: %lld and %lld calls, %.2f per command  %s (bound %.0f)\n", count,
                        static_cast<long long>(fewer), static_cast<long long>(many), perCommand,
                        verdict(perCommand <= mapCallsBound + 0.05), mapCallsBound);
        }
    }
    return 0;
}
