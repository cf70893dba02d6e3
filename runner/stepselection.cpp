/*
 * Prunes a tree of steps, depth first, to the nodes whose label contains a pattern.
 */
#include "runner/stepselection.h"

namespace {

// An empty pattern list matches nothing, which leaves selectSteps with no steps.
bool matchesAny(const QString &label, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (label.contains(pattern, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString stepLabel(const SequenceNode &node)
{
    if (node.step.name.isEmpty())
        return node.step.number + (node.group ? QStringLiteral(" group") : QString());
    return node.step.number + QLatin1Char(' ') + node.step.name;
}

bool selectSteps(QList<SequenceNode> *steps, const QStringList &patterns)
{
    QList<SequenceNode> kept;
    for (SequenceNode &node : *steps) {
        if (matchesAny(stepLabel(node), patterns)) {
            kept.append(node);
            continue;
        }
        // The recursion prunes the children in place before the group is copied, so the copy holds
        // only the kept ones.
        if (node.group && selectSteps(&node.children, patterns))
            kept.append(node);
    }
    *steps = kept;
    return !steps->isEmpty();
}
