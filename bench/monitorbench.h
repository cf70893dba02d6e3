#pragma once

// Writes many lines through the monitor log and times them in equal slices:
// appending a line must cost the same however much the monitor holds. A
// pane that shows lines in batches (the window's) shows each slice's lines
// before the slice's time is taken, so that every slice pays for its own
// batch, wherever the batch timer would have fallen.

#include <QList>

#include <functional>

class MonitorLog;

class MonitorBench {
public:
    struct Result {
        QList<double> sliceMs; // time of each slice of lines, in order
        double totalMs = 0;
        // The median of the last GrowthSlices slices over the median of the
        // first ones: one slice that a busy machine held up moves neither.
        double growth() const;
    };
    static constexpr int GrowthSlices = 3;

    // lines ShowMonitor calls in slices of sliceLines; between two slices of
    // pumpEvery lines, pump() runs (the window's events; may be empty); at
    // the end of each slice, before its time is taken, settle() (the pane
    // shows what waits; may be empty).
    static Result run(MonitorLog &log, int lines, int sliceLines, int pumpEvery,
                      const std::function<void()> &pump, const std::function<void()> &settle = {});

    // Prints the result as a few lines, with PASS when growth() <= bound.
    static void print(const char *title, const Result &result, int lines, double bound);
};
