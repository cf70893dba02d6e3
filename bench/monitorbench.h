#pragma once

// Writes many lines through the monitor log and times them in equal slices:
// appending a line must cost the same however much the monitor holds.

#include <QList>

#include <functional>

class MonitorLog;

class MonitorBench {
public:
    struct Result {
        QList<double> sliceMs; // time of each slice of lines, in order
        double totalMs = 0;
        // The last slice over the first.
        double growth() const;
    };

    // lines ShowMonitor calls in slices of sliceLines; between two slices of
    // pumpEvery lines, pump() runs (the window's events; may be empty).
    static Result run(MonitorLog &log, int lines, int sliceLines, int pumpEvery,
                      const std::function<void()> &pump);

    // Prints the result as a few lines, with PASS when growth() <= bound.
    static void print(const char *title, const Result &result, int lines, double bound);
};
