#pragma once

// The values that a sequence file and the Python module both take in words
// (line settings, BCC mode, a command's name), each with the tool's one text
// for a value it refuses. No YAML here: the sequence parser adds the place
// in the file, the module raises the text as it stands.

#include "core/catalogue.h"
#include "core/protocolsettings.h"

#include <QString>

// "9600,e,7,1": the rates, lengths, parities and stop bits of the Comm menu.
// False, with the reason in *error, for any other text.
bool lineSettingsFromText(const QString &value, CommSettingRecord *record, QString *error);
// "1" or "2"; false, with the reason in *error, for any other text.
bool bccModeFromText(const QString &value, quint8 *mode, QString *error);
// The catalogue entry that a name gives ("Read", or the entry's whole text);
// nullptr, with the reason and the nearest name in *error, for none.
const CatalogueEntry *catalogueEntryNamed(const QString &name, QString *error);
