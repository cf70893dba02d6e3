// The transaction engine on a real line: the serial control over QSerialPort on
// a pseudo-terminal, the simulated unit on its far side, the engine on the
// steady clock and Qt's event loop. Prints its figures and the bounds they are
// held to; it never fails for slowness.
//
//   bench_engine                       everything
//   bench_engine --only cpu,monitor    some of: cpu, blockend, roundtrip, monitor
//   bench_engine --blocks 100          blocks timed for the block end

#include "bench/exchangetiming.h"
#include "bench/linerig.h"
#include "bench/monitorbench.h"
#include "bench/processstats.h"

#include "core/catalogue.h"
#include "core/messageboxes.h"
#include "core/protocolsettings.h"
#include "monitor/monitorlog.h"
#include "bench/timedpane.h"
#include "core/messagetexts.h"

#include "ui/frmmain.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

bool verbose = false;

constexpr double cpuBoundPercent = 1.0;
constexpr double blockEndSlackMs = 10.0;
constexpr double roundTripBound = 1.03;
constexpr double monitorBound = 1.5;

const char *verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

using ExchangeTiming::Exchange;
using ExchangeTiming::UnitBlock;
using ExchangeTiming::median;

// The unit's blocks of the transcript, each with the tool's "RD:" line that
// shows it; the monitor must show the unit's blocks one for one and in order.
Exchange readExchange(LineRig &rig)
{
    QList<ExchangeTiming::GatheredBlock> gathered;
    for (const TimedPane::Insert &insert : rig.pane.takeInserts()) {
        if (insert.text.startsWith("\r\nRD:"))
            gathered.append({QByteArray::fromHex(insert.text.mid(5)), insert.timeNs});
    }
    return ExchangeTiming::pairExchange(rig.unit.transcript(), rig.unitStartAfterNs(), rig.characterNs(), gathered);
}

// A command and, for one with data, the data road after it, until the line
// has been quiet for a while.
Exchange runCommand(LineRig &rig, const QByteArray &frame, qint64 *startNs)
{
    rig.settle(300, 5000);
    rig.unit.clearTranscript();
    rig.pane.takeInserts();
    *startNs = ProcessStats::monotonicNs();
    rig.engine.SendProcess(frame);
    rig.settle(400, 10000);
    return readExchange(rig);
}

const char *blockKind(const QByteArray &block)
{
    if (block.size() == 1)
        return "one character (ACK, EOT)";
    if (block.size() <= 4)
        return "two to four characters (ACK ENQ)";
    return "data frame";
}

// From the unit's last character to the end of gathering.
void benchBlockEnd(int wanted)
{
    std::printf("\nBlock end: from the unit's last character to the end of gathering (\"Read\" commands)\n");
    LineRig rig;
    QString error;
    if (!rig.open(&error)) {
        std::printf("  cannot open the line: %s\n", qPrintable(error));
        return;
    }
    std::printf("  the unit's clock is CLOCK_MONOTONIC, like the tool's; its start is known within %.3f ms\n",
                double(rig.unitStartAfterNs() - rig.unitStartBeforeNs()) / 1e6);
    const QByteArray frame = rig.frameFor("Read");
    QList<double> all;
    QList<const char *> kinds;
    QList<QList<double>> byKind;
    int unpaired = 0;
    for (int command = 0; all.size() < wanted && command < wanted; ++command) {
        qint64 start = 0;
        const Exchange exchange = runCommand(rig, frame, &start);
        if (!exchange.paired) {
            ++unpaired;
            continue;
        }
        for (const UnitBlock &block : exchange.unitBlocks) {
            if (all.size() >= wanted)
                break;
            const double ms = double(block.gatheredNs - block.lastCharNs) / 1e6;
            if (verbose)
                std::printf("    command %d: %3lld characters, sent %.1f ms after the host's block, gathered %.1f ms "
                            "after its last character\n",
                            command + 1, static_cast<long long>(block.block.size()), double(block.reactionNs) / 1e6,
                            ms);
            all.append(ms);
            const char *kind = blockKind(block.block);
            const qsizetype at = kinds.indexOf(kind);
            if (at < 0) {
                kinds.append(kind);
                byKind.append(QList<double>{ms});
            } else {
                byKind[at].append(ms);
            }
        }
    }
    const double bound = rig.engine.transactionState().CharWait + blockEndSlackMs;
    for (int i = 0; i < kinds.size(); ++i) {
        const QList<double> &values = byKind.at(i);
        std::printf("  %-34s %3lld blocks: median %6.1f ms, min %6.1f, max %6.1f   %s\n", kinds.at(i),
                    static_cast<long long>(values.size()), median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()), verdict(median(values) <= bound));
    }
    if (unpaired)
        std::printf("  %d exchanges left out: the monitor's lines did not match the unit's blocks\n", unpaired);
    const double overall = median(all);
    std::printf("  all %lld blocks: median %.1f ms (bound <= CharWait + %.0f = %.0f ms)   %s\n",
                static_cast<long long>(all.size()), overall, blockEndSlackMs, bound,
                verdict(overall >= 0 && overall <= bound));
    std::fflush(stdout);
}

// A command's time against the least that the protocol allows: every block the
// unit answers costs CharWait of quiet before the tool may go on, every
// character its time on the line, and the unit its reaction to each block. A
// pty paces only the unit's characters (the simulated unit sends them one
// character time apart); the host's arrive at once, so the bound that this line
// can reach counts the unit's characters alone. The bound with the host's
// characters too, as a real line has them, is printed beside it.
void benchRoundTrip(int repeats)
{
    std::printf("\nRound trip at 9600 baud (7 data bits, even parity, 1 stop bit: %.3f ms a character)\n",
                1e3 * 10 / 9600);
    LineRig rig;
    QString error;
    if (!rig.open(&error)) {
        std::printf("  cannot open the line: %s\n", qPrintable(error));
        return;
    }
    struct Road {
        const char *title;
        QByteArray frame;
    };
    const QList<Road> roads = {{"\"Reset\", no data", rig.frameFor("Reset")},
                               {"\"Read\" with its data frame", rig.frameFor("Read")}};
    for (const Road &road : roads) {
        QList<double> ratios;
        QList<double> realLineRatios;
        QList<double> measuredMs;
        double boundMs = 0;
        int blocks = 0;
        int characters = 0;
        for (int run = 0; run < repeats; ++run) {
            qint64 start = 0;
            const Exchange exchange = runCommand(rig, road.frame, &start);
            if (!exchange.paired || exchange.unitBlocks.isEmpty())
                continue;
            qint64 unitCharacters = 0;
            for (const UnitBlock &block : exchange.unitBlocks)
                unitCharacters += block.block.size();
            const qint64 bound = ExchangeTiming::lowerBoundNs(exchange, rig.engine.transactionState().CharWait, rig.characterNs());
            const qint64 hostLine = exchange.hostCharacters * rig.characterNs();
            const qint64 measured = exchange.unitBlocks.last().gatheredNs - start;
            ratios.append(double(measured) / double(bound));
            realLineRatios.append(double(measured) / double(bound + hostLine));
            measuredMs.append(double(measured) / 1e6);
            boundMs = double(bound) / 1e6;
            blocks = int(exchange.unitBlocks.size());
            characters = int(unitCharacters + exchange.hostCharacters);
        }
        if (ratios.isEmpty()) {
            std::printf("  %s: no exchange could be timed\n", road.title);
            continue;
        }
        const double med = median(ratios);
        std::printf("  %s: %d runs; %d blocks answered, %d characters both ways\n", road.title,
                    int(ratios.size()), blocks, characters);
        std::printf("    measured %.1f ms (median) against a lower bound of %.1f ms\n", median(measuredMs), boundMs);
        std::printf("    ratio: median %.3f, worst %.3f (bound <= %.2f)   %s\n", med,
                    *std::max_element(ratios.begin(), ratios.end()), roundTripBound, verdict(med <= roundTripBound));
        std::printf("    with the host's characters counted as a real line sends them: %.3f\n",
                    median(realLineRatios));
    }
    std::fflush(stdout);
}

// CPU time of the tool's thread while a command waits out its 1000 ms for an
// answer that never comes.
void benchCpu()
{
    std::printf("\nCPU during a command that gets no answer (1000 ms wait)\n");
    LineRig rig;
    QString error;
    if (!rig.open(&error)) {
        std::printf("  cannot open the line: %s\n", qPrintable(error));
        return;
    }
    const QByteArray frame = rig.frameFor("Reset");
    double worstThread = 0;
    for (int run = 1; run <= 3; ++run) {
        rig.unit.armFault({FaultKind::NoAnswer, FaultPlace::Enq, 1, 0});
        const qint64 wall0 = ProcessStats::monotonicNs();
        const qint64 thread0 = ProcessStats::threadCpuNs();
        const qint64 process0 = ProcessStats::processCpuNs();
        rig.engine.SendProcess(frame);
        const double wallMs = double(ProcessStats::monotonicNs() - wall0) / 1e6;
        const double threadMs = double(ProcessStats::threadCpuNs() - thread0) / 1e6;
        const double processMs = double(ProcessStats::processCpuNs() - process0) / 1e6;
        const double threadPercent = 100 * threadMs / wallMs;
        worstThread = std::max(worstThread, threadPercent);
        std::printf("  run %d: wall %.1f ms; tool's thread %.2f ms CPU (%.3f %%); whole process %.2f ms "
                    "(%.3f %%); status \"%s\"\n",
                    run, wallMs, threadMs, threadPercent, processMs, 100 * processMs / wallMs,
                    qPrintable(MessageTexts::statusText(rig.engine.transactionState().StatusText)));
    }
    std::printf("  worst run, tool's thread: %.3f %% of the wall time (bound <= %.1f %%)   %s\n", worstThread,
                cpuBoundPercent, verdict(worstThread <= cpuBoundPercent));
    std::fflush(stdout);
}

// Appending to the monitor must not slow down as it fills.
void benchMonitor()
{
    // Twice the line bound: the later slices run at the bound, where the
    // oldest lines make room (an eighth of the bound at a time).
    const int lines = 2 * int(MonitorLog::DefaultMaximumLines);
    const int slice = 10000;
    std::printf("\nMonitor: %d ShowMonitor lines in slices of %d (HEX)\n", lines, slice);

    TimedPane pane;
    pane.keepInserts = false;
    MonitorLog log(pane);
    const MonitorBench::Result memory = MonitorBench::run(log, lines, slice, 0, {});
    MonitorBench::print("in-memory pane", memory, lines, monitorBound);

    // The real window, shown (offscreen unless a display is chosen), with its
    // events handled between lines as they are between blocks on the line.
    QtSerialControl unused;
    LogBoxes boxes;
    frmMain window(unused, boxes);
    window.show();
    QCoreApplication::processEvents();
    window.monitorLog().clear();
    const MonitorBench::Result shown =
        MonitorBench::run(window.monitorLog(), lines, slice, 10, [] { QCoreApplication::processEvents(); },
                          [&window] {
                              window.monitorBox().showPendingText();
                              QCoreApplication::processEvents();
                          });
    MonitorBench::print("main window's monitor", shown, lines, monitorBound);
    std::printf("    the window's monitor holds %lld characters\n",
                static_cast<long long>(window.monitorBox().textLength()));
}

} // namespace

int main(int argc, char **argv)
{
    // The window's monitor runs without a display unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmarks of the transaction engine on a real line"));
    parser.addHelpOption();
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Comma-separated parts: cpu, blockend, roundtrip, monitor."),
                                  QStringLiteral("parts"));
    parser.addOption(only);
    const QCommandLineOption blocks(QStringLiteral("blocks"), QStringLiteral("Blocks timed for the block end (100)."),
                                    QStringLiteral("n"), QStringLiteral("100"));
    parser.addOption(blocks);
    const QCommandLineOption repeats(QStringLiteral("repeats"),
                                     QStringLiteral("Runs of each command for the round trip (10)."),
                                     QStringLiteral("n"), QStringLiteral("10"));
    parser.addOption(repeats);
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Every block timed."));
    parser.addOption(verboseOption);
    parser.process(app);
    verbose = parser.isSet(verboseOption);

    const QStringList all = {QStringLiteral("cpu"), QStringLiteral("blockend"), QStringLiteral("roundtrip"),
                             QStringLiteral("monitor")};
    const QStringList parts = parser.isSet(only) ? parser.value(only).split(QLatin1Char(',')) : all;

    if (parts.contains(QStringLiteral("cpu")))
        benchCpu();
    if (parts.contains(QStringLiteral("blockend")))
        benchBlockEnd(qMax(1, parser.value(blocks).toInt()));
    if (parts.contains(QStringLiteral("roundtrip")))
        benchRoundTrip(qMax(1, parser.value(repeats).toInt()));
    if (parts.contains(QStringLiteral("monitor")))
        benchMonitor();
    return 0;
}
