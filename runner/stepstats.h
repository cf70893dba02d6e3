#pragma once

// How each step of a sequence fared over a long run (a burn-in's thousands of
// rounds): for each step of the file, by its place, how often it ran and
// failed, its slowest time and its median. The times are kept as counts of
// times rounded to three significant digits, so that the memory stays the
// same however many rounds run.

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

struct StepTimes {
    QString place;     // "2.1": the step's place in the file's lists
    QString name;      // "Write"
    qint64 runs = 0;
    qint64 failures = 0;
    qint64 slowestMs = 0;
    QMap<qint64, qint64> rounded; // a time, to three significant digits -> how often

    // The median time, to three significant digits; 0 before any run.
    qint64 medianMs() const;
    void add(qint64 durationMs, bool failed);
    void merge(const StepTimes &other);
};

class StepStats {
public:
    void add(const QString &place, const QString &name, qint64 durationMs, bool failed);
    // Adds another unit's figures, step by step.
    void merge(const StepStats &other);
    // In the order the steps first ran.
    const QList<StepTimes> &steps() const { return m_steps; }
    bool isEmpty() const { return m_steps.isEmpty(); }

private:
    StepTimes &entry(const QString &place, const QString &name);

    QList<StepTimes> m_steps;
    QMap<QString, qsizetype> m_index; // place -> entry
};

// Three significant digits of a time: 1234 ms -> 1230 ms.
qint64 RoundedTimeMs(qint64 ms);
