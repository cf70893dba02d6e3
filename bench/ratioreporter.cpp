/*
 * Passes benchmark runs on to the normal console output and keeps a time in seconds for each
 * function name and input size. ReportRuns fills the table as results arrive; the two print
 * methods read it through secondsPerIteration, so they belong after the benchmarks have run. A
 * negative time marks a missing result throughout.
 */
#include "bench/ratioreporter.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Units of a time in benchmark::TimeUnit per second.
double unitsPerSecond(benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return 1e9;
    case benchmark::kMicrosecond:
        return 1e6;
    case benchmark::kMillisecond:
        return 1e3;
    case benchmark::kSecond:
        break;
    }
    return 1;
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &reports)
{
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        // Skipped runs create no table entry, so a benchmark that only failed is later found
        // missing; the check also keeps zero out of the division below.
        if (run.error_occurred || run.iterations == 0)
            continue;
        // The input size is the benchmark's one argument.
        const std::int64_t size = std::strtoll(run.run_name.args.c_str(), nullptr, 10);
        // The first access creates the entry with both times at -1. An argument text of "4096"
        // gives the key 4096, and one without a leading number gives 0.
        Timing &timing = m_timings[run.run_name.function_name][size];
        if (run.run_type == Run::RT_Aggregate) {
            // Aggregates are already per iteration, in the run's time unit.
            if (run.aggregate_name == "median")
                timing.median = run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit);
            // Leaves here for every aggregate, so that a mean or a deviation is never taken for
            // the fastest run.
            continue;
        }
        // The accumulated time covers all iterations: 0.5 s over 1000 iterations is 0.0005 s each.
        const double seconds = run.real_accumulated_time / double(run.iterations);
        if (timing.fastest < 0 || seconds < timing.fastest)
            timing.fastest = seconds;
    }
}

double RatioReporter::secondsPerIteration(const std::string &name, std::int64_t size) const
{
    // Uses find because operator[] would insert an empty entry, which a const method cannot do.
    const auto byName = m_timings.find(name);
    if (byName == m_timings.end())
        return -1;
    const auto bySize = byName->second.find(size);
    if (bySize == byName->second.end())
        return -1;
    // The median wins even when a single run was faster.
    return bySize->second.median >= 0 ? bySize->second.median : bySize->second.fastest;
}

void RatioReporter::printThroughput(const std::vector<std::string> &names,
                                    const std::vector<std::int64_t> &sizes) const
{
    std::printf("\nThroughput, MB/s (10^6 characters a second) by input size in characters\n");
    std::printf("  %-24s", "");
    for (std::int64_t size : sizes)
        std::printf(" %12lld", static_cast<long long>(size));
    std::printf("\n");
    for (const std::string &name : names) {
        std::printf("  %-24s", name.c_str());
        for (std::int64_t size : sizes) {
            // 1,048,576 characters in 0.002 s print as 524.3; a missing time prints as a dash,
            // which keeps the columns aligned.
            const double seconds = secondsPerIteration(name, size);
            if (seconds > 0)
                std::printf(" %12.1f", double(size) / seconds / 1e6);
            else
                std::printf(" %12s", "-");
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

void RatioReporter::printRatios(const std::vector<std::string> &names, std::int64_t smallSize,
                                std::int64_t largeSize, double bound) const
{
    std::printf("\nTime ratio from %lld to %lld characters (linear is about %.0f; bound <= %.0f)\n",
                static_cast<long long>(smallSize), static_cast<long long>(largeSize),
                double(largeSize) / double(smallSize), bound);
    for (const std::string &name : names) {
        const double small = secondsPerIteration(name, smallSize);
        const double large = secondsPerIteration(name, largeSize);
        // The small time is the divisor, so zero is ruled out along with missing results.
        if (small <= 0 || large < 0)
            continue;
        // Growth from 10 us to 1200 us is a ratio of 120, which passes a bound of 150.
        const double ratio = large / small;
        std::printf("  %-24s %10.1f us -> %10.1f us   ratio %6.1f   %s\n", name.c_str(), small * 1e6,
                    large * 1e6, ratio, ratio <= bound ? "PASS" : "FAIL");
    }
    std::fflush(stdout);
}
