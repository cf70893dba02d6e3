#pragma once

// A run as one self-contained HTML page to look at: the summary with the exit
// status and its meaning; a strip per unit over time, each step a mark by its
// result, losses and interruptions marked; per step its runs, failures,
// failure rate and times with a small plot over the run; per command a
// histogram of round trips over the least time the protocol allows; and each
// kept failure's exchange drawn as a sequence diagram. Drawn from the units'
// digests (rundigest.h), so that its size does not grow with the run.
// No script, no font, nothing fetched: it opens anywhere, also offline.

#include "runner/runrecord.h"

#include <QByteArray>
#include <QStringList>

// exitStatus: the status the run ends with. writeProblems: what could not be
// written (reports, traces), said at the top of the page.
QByteArray htmlReport(const RunRecord &run, int exitStatus, const QStringList &writeProblems);

// What an exit status of cardtool run means, in words.
QString exitStatusMeaning(int exitStatus);
