#pragma once

// What a run prints while it goes. On a terminal, a live line per unit (its
// step n of m, the command and how long it has been running), redrawn in
// place; otherwise one plain line per finished step, for logs. Steps skipped
// one after another for one reason are printed once.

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
    ProgressPrinter(const QStringList &unitNames, const QStringList &stepTitles, bool live, std::FILE *out,
                    QObject *parent = nullptr);

    void stepStarted(int unit, int step);
    void stepFinished(const StepProgress &progress);
    // The run is over: the live lines are drawn a last time.
    void finish();

private:
    struct UnitState {
        QString name;
        int step = -1;
        QElapsedTimer elapsed;
        int passed = 0;
        int failed = 0;
        int skipped = 0;
        bool done = false;
        QString lastSkipReason;
    };

    void redraw();
    QString liveLine(const UnitState &unit) const;
    void print(const QString &text);

    QList<UnitState> m_units;
    QStringList m_stepTitles;
    bool m_live;
    std::FILE *m_out;
    QTimer m_timer;
    bool m_drawn = false;
    int m_width = 0;
    qsizetype m_nameWidth = 0;
};
