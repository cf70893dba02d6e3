#pragma once

// The table that a run prints at its end: each unit's steps with pass, fail or
// skipped and their times, each failure with its detail, and the totals.

#include "runner/runrecord.h"

#include <QString>

// failuresOnly (--quiet): the passes are counted, not listed.
QString resultTable(const RunRecord &run, bool failuresOnly = false);
