/*
 * Renders a parsed sequence as indented text without running any of it. planText writes a heading
 * with the step count, then one line per unit, then lets listNodes walk the step tree, which calls
 * itself for groups and asks expectation for the rest of each command step's line. Repeats are
 * shown as a factor and not unrolled, so the text grows with the file and not with the run.
 */
#include "runner/sequenceplan.h"

#include "core/protocolsettings.h"
#include "runner/stepcursor.h"

namespace {

// Names the outcome in every case and the other parts only where they are set, so a plain step
// stays short; a zero retry, timeout or pause means none and is left out.
QString expectation(const SequenceStep &step)
{
    QString text = QStringLiteral("expect ") + outcomeName(step.expect.outcome);
    if (!step.expect.response.isEmpty())
        text += QLatin1Char(' ') + QString::fromLatin1(step.expect.response);
    if (!step.expect.dataPattern.isEmpty())
        text += QStringLiteral(" data ~ ") + step.expect.dataPattern;
    // QMap iterates by ascending key, so fields appear by number, whatever their order in the
    // file.
    for (auto it = step.expect.fieldPatterns.constBegin(); it != step.expect.fieldPatterns.constEnd(); ++it)
        text += QStringLiteral(" field %1 ~ %2").arg(it.key()).arg(it.value());
    if (step.expect.verifyWritten)
        text += QStringLiteral(" verify written");
    if (step.refused.isSet())
        text += QStringLiteral("; refused: %1 ~ %2")
                    .arg(QString::fromLatin1(step.refused.response), step.refused.dataPattern);
    if (!step.faults.isEmpty())
        text += QStringLiteral("; %1 fault(s) armed").arg(step.faults.size());
    if (step.retry > 0)
        text += QStringLiteral("; retry %1").arg(step.retry);
    if (step.timeoutMs > 0)
        text += QStringLiteral("; timeout %1 ms").arg(step.timeoutMs);
    if (step.pauseMs > 0)
        text += QStringLiteral("; pause %1 ms").arg(step.pauseMs);
    return text;
}

void listNodes(const QList<SequenceNode> &nodes, const QString &indent, QString *text)
{
    for (const SequenceNode &node : nodes) {
        const QString repeat = node.repeat > 1 ? QStringLiteral(" x%1").arg(node.repeat) : QString();
        if (node.group) {
            // The group's number is its first child's without the last part: "4.2.1" gives "4.2".
            // This needs at least one child, which the step parser ensures by refusing an empty
            // list. It also holds when that child is a group, as groups carry a number too.
            const SequenceStep &first = node.children.first().step;
            const QString number = first.number.section(QLatin1Char('.'), 0, -2);
            *text += indent + number + QStringLiteral(" group") +
                (node.step.name.isEmpty() ? QString() : QLatin1Char(' ') + node.step.name) + repeat + QLatin1Char('\n');
            listNodes(node.children, indent + QStringLiteral("  "), text);
            continue;
        }
        *text += indent + node.step.number + QLatin1Char(' ') + node.step.name + repeat + QStringLiteral("  ") +
            expectation(node.step) + QLatin1Char('\n');
    }
}

} // namespace

QString planText(const Sequence &sequence, bool simulated)
{
    QString text = QStringLiteral("%1 (%2): %3 steps per unit\nunits:\n")
                       .arg(sequence.name, sequence.file)
                       .arg(stepCount(sequence.steps));
    // Simulated units get their devices only when they start, so a placeholder stands in that
    // column.
    for (const SequenceUnit &unit : sequence.units)
        text += QStringLiteral("  %1  %2  %3  bcc %4\n")
                    .arg(unit.name, simulated ? QStringLiteral("(simulated)") : unit.device,
                         QString::fromLatin1(MakeSettings(unit.line)))
                    .arg(unit.bccMode);
    text += QStringLiteral("steps:\n");
    listNodes(sequence.steps, QStringLiteral("  "), &text);
    return text;
}
