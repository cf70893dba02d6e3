#pragma once

// The report's small pictures, each an inline SVG with a title and labelled
// axes: a unit's results over the run, a step's times over the run, and a
// histogram.

#include "report/timebins.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace SvgCharts {

// One strip of a unit's steps over the run's time (runMs long, from start on
// the wall clock): each bin a column of its steps by result, failures at the
// bottom and hatched, then flaky, skipped (hollow) and passed, so that the
// height of the hatched part is the failure rate; a loss and an interruption
// a line with its word. Every column's tooltip gives its time and counts.
QByteArray resultStrip(const TimeBins<ResultBin> &bins, qint64 runMs, const QDateTime &start, const QString &title);

// A step's time over the run: the mean of each bin as a line, its maximum
// as dots.
QByteArray durationPlot(const TimeBins<DurationBin> &bins, qint64 runMs, const QString &title);

struct Bar {
    QString label;
    qint64 count = 0;
};
QByteArray histogram(const QList<Bar> &bars, const QString &title, const QString &xLabel, const QString &yLabel);

} // namespace SvgCharts
