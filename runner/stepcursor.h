#pragma once

// Walks a sequence's tree of steps in the order they run, without unrolling
// it: the place of a step is its path through the lists and the round of
// every repeat on the way, so that a loop of any length costs a few counters.

#include "runner/sequence.h"

#include <QList>
#include <QString>

class StepCursor {
public:
    explicit StepCursor(const QList<SequenceNode> &nodes);

    bool atEnd() const { return m_path.isEmpty(); }
    const SequenceStep &step() const;
    // "3 Read", "4.2 Write (3/10)": as the reports name the step.
    QString title() const;
    // The step's place in run order, from 1.
    qint64 ordinal() const { return m_ordinal; }
    void next();

private:
    struct Level {
        const QList<SequenceNode> *list;
        int index;
        int round;
    };
    const SequenceNode &node(const Level &level) const { return level.list->at(level.index); }
    void descend();

    QList<Level> m_path;
    qint64 m_ordinal = 1;
};

// How many steps a run of the nodes carries out; saturates at the largest
// qint64 instead of overflowing.
qint64 stepCount(const QList<SequenceNode> &nodes);
