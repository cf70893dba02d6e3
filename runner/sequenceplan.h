#pragma once

// A sequence in words, for "cardtool run --check": its units with their
// devices and lines, and its steps as the file nests them, each with what it
// expects, and how many steps a unit runs in all.

#include "runner/sequence.h"

#include <QString>

QString planText(const Sequence &sequence, bool simulated);
