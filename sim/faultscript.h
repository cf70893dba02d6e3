#pragma once

// Faults in words, as the program's --fault option and its "fault" control
// line take them:  <place> <kind> [<count>] [gap <ms>]
//   place: enq, frame, eot (the unit's answer to that block of the host) or
//          data (the unit's data frame and its repeats)
//   kind:  noanswer, nak, can, dle, badbcc, split, lowerhex, nocr, garbage, hangup
//   count: how many times it strikes (default 1)
//   gap:   the pause between the two pieces of a split block (split only, required)
// for instance "enq nak 3", "data badbcc 2", "data split gap 120".

#include "sim/fault.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace FaultScript {

// One fault; false with the reason in *error for a text that is not one.
bool parse(const QByteArray &text, Fault *fault, QString *error);
// Faults separated by ";" ("enq nak 2; data badbcc"). Empty parts are skipped.
bool parseList(const QByteArray &script, QList<Fault> *faults, QString *error);
// The fault in the form that parse() takes.
QString describe(const Fault &fault);

} // namespace FaultScript
