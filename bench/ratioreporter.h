#pragma once

// The console report of Google Benchmark, which also keeps the time per
// iteration of every benchmark by name and input size, so that the program can
// print how an operation's time grows from a small input to a large one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &reports) override;

    // Seconds per iteration of the named benchmark at the input size, or a
    // negative value when it did not run (filtered out, or failed). The median
    // of the repetitions when there were several, else the fastest run.
    double secondsPerIteration(const std::string &name, std::int64_t size) const;

    // For each name, the characters per second at each size, one line a name.
    void printThroughput(const std::vector<std::string> &names,
                         const std::vector<std::int64_t> &sizes) const;

    // For each name, the time at largeSize over the time at smallSize, one
    // line each with PASS when it is at most bound. Names that did not run at
    // both sizes are left out.
    void printRatios(const std::vector<std::string> &names, std::int64_t smallSize,
                     std::int64_t largeSize, double bound) const;

private:
    struct Timing {
        double fastest = -1;
        double median = -1;
    };
    std::map<std::string, std::map<std::int64_t, Timing>> m_timings;
};
