#pragma once

// The values of a sequence file that mean something to the tool: line
// settings, BCC mode, on-fail, commands of the catalogue, outcomes, refusals
// and the faults of a simulated unit. Each fails the parse as yamlhelpers.h does.

#include "runner/sequence.h"
#include "runner/yamlhelpers.h"

#include "core/catalogue.h"

#include <QList>

// "9600,e,7,1": the rates, lengths, parities and stop bits of the Comm menu.
CommSettingRecord lineSettings(const YAML::Node &node);
quint8 bccMode(const YAML::Node &node);
// on-fail: stop (true) or continue.
bool stopOnFail(const YAML::Node &node);
const CatalogueEntry *catalogueEntry(const YAML::Node &node);
bool isReadCommand(const CatalogueEntry &entry);
OutcomeKind outcome(const YAML::Node &node);
// refused: {response: DA, data: "^E"}, or none.
Refusal refusal(const YAML::Node &node);
// simulate: one fault or a list of them; simulate is the number of simulated
// units of the run (0: none, and no fault may be armed).
QList<StepFault> faults(const YAML::Node &node, int simulate, quint8 bccMode);
