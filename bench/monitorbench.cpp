/*
 * Times a repeating pattern of monitor lines in slices and judges whether later slices take longer
 * than early ones. run() writes the lines and collects the slice times, growth() reduces them to
 * one ratio, and print() compares that ratio with the bound.
 */
#include "bench/monitorbench.h"

#include "monitor/monitorlog.h"
#include "bench/processstats.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace {

// One command with data as the monitor shows it: the blocks of both sides in
// their order, so line lengths and prefixes vary as in a session.
struct Line {
    const char *prefix;
    QByteArray block;
};

QList<Line> sessionLines()
{
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and the C would become part of it.
    const QByteArray readFrame = QByteArray("\x02" "CRC\x03") + char(0x51);
    const QByteArray dataFrame = QByteArray("\x02" "DR%B4000123412341234^SAMPLE/CARD^2912?\x1F"
                                            ";4000123412341234=2912101?\x1F;0123456789?\x03")
                                 + char(0x2A);
    return {
        {"SD:", "\x05"}, {"RD:", "\x06"},      {"SD:", readFrame}, {"RD:", "\x06"},
        {"SD:", "\x04"}, {"RD:", "\x06\x05"},  {"SD:", "\x06"},    {"RD:", dataFrame},
        {"SD:", "\x06"}, {"RD:", "\x04"},      {"SD:", "\x06"},
    };
}

} // namespace

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. An
// even count averages the middle pair: 1, 2, 3, 4 gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

} // namespace

double MonitorBench::Result::growth() const
{
    // With fewer than six slices the first and last groups would overlap, so there is no ratio and
    // -1 is returned.
    if (sliceMs.size() < 2 * GrowthSlices)
        return -1;
    const double first = median(sliceMs.mid(0, GrowthSlices));
    const double last = median(sliceMs.mid(sliceMs.size() - GrowthSlices));
    return first > 0 ? last / first : -1;
}

MonitorBench::Result MonitorBench::run(MonitorLog &log, int lines, int sliceLines, int pumpEvery,
                                       const std::function<void()> &pump, const std::function<void()> &settle)
{
    const QList<Line> session = sessionLines();
    Result result;
    const qint64 start = ProcessStats::monotonicNs();
    qint64 sliceStart = start;
    for (int i = 1; i <= lines; ++i) {
        const Line &line = session.at((i - 1) % session.size());
        log.ShowMonitor(line.block, line.prefix);
        if (pump && pumpEvery > 0 && i % pumpEvery == 0)
            pump();
        // sliceLines must not be 0. Lines after the last full slice count only in the total: 1050
        // lines in slices of 100 give 10 slices. Time spent in pump() and settle() is part of the
        // slice.
        if (i % sliceLines == 0) {
            if (settle)
                settle();
            const qint64 now = ProcessStats::monotonicNs();
            result.sliceMs.append(double(now - sliceStart) / 1e6);
            sliceStart = now;
        }
    }
    result.totalMs = double(ProcessStats::monotonicNs() - start) / 1e6;
    return result;
}

void MonitorBench::print(const char *title, const Result &result, int lines, double bound)
{
    std::printf("  %s: %d lines in %.0f ms (%.0f lines/s)\n", title, lines, result.totalMs,
                result.totalMs > 0 ? lines / (result.totalMs / 1000) : 0.0);
    std::printf("    ms per slice:");
    for (double ms : result.sliceMs)
        std::printf(" %.1f", ms);
    std::printf("\n");
    // A growth of -1, meaning no ratio could be formed, prints as FAIL.
    const double growth = result.growth();
    std::printf("    last %d slices / first %d (medians) = %.2f (bound <= %.2f)   %s\n", GrowthSlices, GrowthSlices,
                growth, bound,
                growth >= 0 && growth <= bound ? "PASS" : "FAIL");
    std::fflush(stdout);
}
