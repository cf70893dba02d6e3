// Throughput of the text operations that every block passes through (framing,
// the block check, the monitor conversion) and how their time grows with the
// input: each must stay linear, so 100 times the input may take at most 150
// times as long.
//
//   bench_core                                   all of it
//   bench_core --benchmark_filter=ConvertCode    one family (Google Benchmark's flags)

#include "bench/ratioreporter.h"

#include "monitor/convertcode.h"
#include "core/frame.h"
#include "core/protocolsettings.h"
#include "core/replacetext.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t throughputSizes[] = {1000, 100000};
constexpr std::int64_t ratioSmall = 10000;
constexpr std::int64_t ratioLarge = 1000000;
constexpr double ratioBound = 150;

// Printable characters, as a command text or write data holds them.
QByteArray printableText(std::int64_t size)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> code(0x20, 0x7E);
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    for (char &c : text)
        c = char(code(random));
    return text;
}

// Every code 0 to 255 at random, as a block on a noisy line looks.
QByteArray anyBytes(std::int64_t size)
{
    std::mt19937 random(2);
    std::uniform_int_distribution<int> code(0, 255);
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    for (char &c : text)
        c = char(code(random));
    return text;
}

// Three of every four characters NUL, the rest printable: the block on which a
// search that starts again from the front after each replacement turns quadratic.
QByteArray nulHeavy(std::int64_t size)
{
    QByteArray text = printableText(size);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % 4 != 3)
            text[i] = '\0';
    }
    return text;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Ends a benchmark: bytes per second, and the page faults per iteration. A
// large block that the allocator hands back to the kernel when it is freed
// must be faulted in again on the next call; that cost grows with the input
// too, but only past the allocator's thresholds, so it shows here when a
// ratio is well above 100.
void finish(benchmark::State &state, long faultsBefore)
{
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["faults"] = benchmark::Counter(double(minorFaults() - faultsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

FramingSettings framingWithBccMode(quint8 mode)
{
    FramingSettings framing;
    framing.BCCMode = mode;
    return framing;
}

void bmMakeSendData(benchmark::State &state)
{
    const FramingSettings framing = framingWithBccMode(1);
    const QByteArray text = printableText(state.range(0));
    const long faults = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeSendData(text, framing));
    finish(state, faults);
}

void bmCheckBcc(benchmark::State &state, quint8 mode)
{
    const FramingSettings framing = framingWithBccMode(mode);
    const QByteArray frame = MakeSendData(printableText(state.range(0)), framing);
    if (!CheckBCC(frame, framing)) {
        state.SkipWithError("the frame built for the benchmark is judged bad");
        return;
    }
    const long faults = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckBCC(frame, framing));
    finish(state, faults);
}

void bmConvertCode(benchmark::State &state, QByteArray (*makeText)(std::int64_t), const char *mode)
{
    const QByteArray text = makeText(state.range(0));
    const QByteArray modeText(mode);
    const long faults = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertCode(text, modeText));
    finish(state, faults);
}

void bmReplaceText(benchmark::State &state)
{
    const QByteArray text = nulHeavy(state.range(0));
    const QByteArray nul(1, '\0');
    const QByteArray one(1, '\x01');
    const long faults = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceText(text, nul, one));
    finish(state, faults);
}

// Registers one operation at the throughput sizes, and at the two ratio sizes
// with repetitions, so that the ratio rests on medians.
template <typename Function>
void registerOperation(std::vector<std::string> &names, const char *name, Function function)
{
    names.emplace_back(name);
    auto *throughput = benchmark::RegisterBenchmark(name, function);
    for (std::int64_t size : throughputSizes)
        throughput->Arg(size);
    // A short warm-up first: the first run of a family otherwise pays for the
    // heap and the caches that the one before it left behind.
    throughput->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05)->MinTime(0.2);

    benchmark::RegisterBenchmark(name, function)
        ->Arg(ratioSmall)
        ->Arg(ratioLarge)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(0.05)
        ->MinTime(0.1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> names;
    registerOperation(names, "MakeSendData", bmMakeSendData);
    registerOperation(names, "CheckBCC/mode1", [](benchmark::State &s) { bmCheckBcc(s, 1); });
    registerOperation(names, "CheckBCC/mode2", [](benchmark::State &s) { bmCheckBcc(s, 2); });
    registerOperation(names, "ConvertCode/HEX",
                      [](benchmark::State &s) { bmConvertCode(s, anyBytes, "HEX"); });
    registerOperation(names, "ConvertCode/ASCII",
                      [](benchmark::State &s) { bmConvertCode(s, anyBytes, "ASCII"); });
    registerOperation(names, "ConvertCode/ASCII-NUL",
                      [](benchmark::State &s) { bmConvertCode(s, nulHeavy, "ASCII"); });
    registerOperation(names, "ReplaceText/NUL", bmReplaceText);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::printf("Inputs: printable text (MakeSendData, CheckBCC), every code 0-255 (ConvertCode HEX, "
                "ASCII), three NULs in four (ASCII-NUL, ReplaceText NUL -> code 1).\n");
    std::fflush(stdout);
    // Colours only on a terminal, so that a log stays plain text.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printThroughput(names, {throughputSizes[0], throughputSizes[1]});
    reporter.printRatios(names, ratioSmall, ratioLarge, ratioBound);
    benchmark::Shutdown();
    return 0;
}
