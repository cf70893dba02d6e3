#pragma once

// --step PATTERN, as pytest -k picks tests: only the steps whose place and
// name ("2.1 Write") hold one of the patterns, in any case, stay in the
// sequence; a group stays around the steps it keeps (with its repeats), and
// a group whose own place and name match keeps all its steps.

#include "runner/sequence.h"

#include <QStringList>

// Prunes steps to those that match; false when none does.
bool selectSteps(QList<SequenceNode> *steps, const QStringList &patterns);
// "2.1 Write": what a pattern is matched with.
QString stepLabel(const SequenceNode &node);
