#pragma once

// The units of a sequence: those the file names (with --port over their
// devices), or the simulated units of --simulate in their place.

#include "runner/sequence.h"
#include "runner/sequenceoptions.h"

#include <yaml-cpp/yaml.h>

// Fills sequence.units; the sequence's line and BCC mode are read already.
void parseUnits(const YAML::Node &root, const SequenceOptions &options, Sequence &sequence);
