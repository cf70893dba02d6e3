#pragma once

// What a run prints while it goes. On a terminal, a live line per unit (its
// step n of m, the command and how long it has been running), redrawn in
// place, or one summary line when the units do not fit the terminal's rows;
// otherwise one plain line per finished step, for logs; quiet, only the
// failures and a line of counts now and then.

#include "runner/runrecord.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

class ProgressPrinter : public QObject {
    Q_OBJECT
public:
    // stepCount: the steps of the sequence, per unit.
    ProgressPrinter(const QStringList &unitNames, qint64 stepCount, bool live, std::FILE *out,
                    QObject *parent = nullptr);

    // --quiet: no live lines and no line for a step that passed; the
    // failures, and every interval a one-line count of the whole run.
    void setQuiet(int summaryEveryMs);

    void stepStarted(int unit, qint64 ordinal, const QString &title);
    void stepFinished(const StepProgress &progress);
    // Ctrl+C: the live lines are left as they are, below them the runner's
    // own words, never drawn over.
    void interrupted();
    // The run is over: the live lines are drawn a last time.
    void finish();

private:
    struct UnitState {
        QString name;
        qint64 step = 0; // the step under way, from 1; 0: none yet
        QString title;
        QElapsedTimer elapsed;
        qint64 passed = 0;
        qint64 failed = 0;
        qint64 skipped = 0;
        bool done = false;
    };

    void redraw();
    QString liveLine(const UnitState &unit) const;
    QString summaryLine() const;
    QString fitted(QString line) const;
    void print(const QString &text);

    QList<UnitState> m_units;
    qint64 m_stepCount;
    bool m_live;
    std::FILE *m_out;
    QTimer m_timer;
    int m_drawnLines = 0;
    int m_width = 80;
    int m_rows = 24;
    qsizetype m_nameWidth = 0;
    bool m_stopped = false;
    bool m_quiet = false;
    QTimer m_summaryTimer;
    QElapsedTimer m_runTime;
};
