#pragma once

// The host's side of the protocol (command transaction, receive handler, data
// frame check, response message) run once over the blocks of the unit's
// transcript, for the soak's oracle (soakoracle.h).

#include "bench/soakoracle.h"

#include <QList>

// One run. Each reading left to the clock's resolution takes the next of
// readings, and false beyond them; *readingsUsed says how many the run took.
SoakOracle::Outcome RunHostModel(const SoakOracle::Input &input, const QList<bool> &readings, int *readingsUsed);
