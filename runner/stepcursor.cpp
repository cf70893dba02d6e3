/*
 * Steps through a tree of repeated steps and groups by keeping a stack of levels, one for each
 * list on the way down to the current step. Between calls the path is either empty, which is the
 * end, or its last level stands on a step and not on a group; descend() restores this after each
 * move. The path holds pointers into the caller's lists, so these must outlive the cursor and stay
 * unchanged.
 */
#include "runner/stepcursor.h"

#include <QStringList>

#include <limits>

namespace {

constexpr qint64 Saturated = std::numeric_limits<qint64>::max();

// Compares before adding, as signed overflow is undefined. This holds for b of zero or more; a
// negative b would overflow the subtraction itself.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    return a > Saturated - b ? Saturated : a + b;
}

qint64 saturatingMultiply(qint64 a, qint64 b)
{
    return b != 0 && a > Saturated / b ? Saturated : a * b;
}

} // namespace

StepCursor::StepCursor(const QList<SequenceNode> &nodes)
{
    if (nodes.isEmpty())
        return;
    m_path.append({&nodes, 0, 1});
    descend();
}

// Climbs out of finished lists and down into groups until a step is on top. A finished list either
// starts its group's next round, by entering the children again, or moves the parent on to its
// next node.
void StepCursor::descend()
{
    // An empty group never comes from the parser; it is stepped over all the same.
    while (!m_path.isEmpty()) {
        Level &top = m_path.last();
        if (top.index >= top.list->size()) {
            m_path.removeLast();
            if (m_path.isEmpty())
                return;
            Level &parent = m_path.last();
            if (parent.round < node(parent).repeat) {
                ++parent.round;
            } else {
                ++parent.index;
                parent.round = 1;
            }
            continue;
        }
        const SequenceNode &here = node(top);
        if (!here.group)
            return;
        m_path.append({&here.children, 0, 1});
    }
}

const SequenceStep &StepCursor::step() const
{
    return node(m_path.last()).step;
}

QString StepCursor::title() const
{
    QStringList rounds;
    for (const Level &level : m_path) {
        const SequenceNode &here = node(level);
        if (here.repeat <= 1)
            continue;
        // A named group names its rounds: "(cycle 3/10)".
        const QString name = here.group ? here.step.name : QString();
        rounds << (name.isEmpty() ? QString() : name + QLatin1Char(' '))
                + QStringLiteral("%1/%2").arg(level.round).arg(here.repeat);
    }
    const SequenceStep &here = step();
    QString title = here.number + QLatin1Char(' ') + here.name;
    if (!rounds.isEmpty())
        title += QStringLiteral(" (") + rounds.join(QLatin1String(", ")) + QLatin1Char(')');
    return title;
}

// A step's own repeats come before its next sibling: with repeat 3 the step stays in place for
// rounds 1, 2 and 3, and only then does the index move.
void StepCursor::next()
{
    if (atEnd())
        return;
    ++m_ordinal;
    Level &top = m_path.last();
    if (top.round < node(top).repeat) {
        ++top.round;
        return;
    }
    ++top.index;
    top.round = 1;
    descend();
}

// Multiplies instead of walking: a group repeated 10 times, with one plain step and one repeated 3
// times, gives 10 * (1 + 3) = 40.
qint64 stepCount(const QList<SequenceNode> &nodes)
{
    qint64 total = 0;
    for (const SequenceNode &node : nodes) {
        const qint64 each = node.group ? stepCount(node.children) : 1;
        total = saturatingAdd(total, saturatingMultiply(each, node.repeat));
    }
    return total;
}
