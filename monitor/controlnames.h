#pragma once

// Control characters by name for the monitor's ASCII lines (View, Control
// Characters by Name): each code below 32 and DEL become "<NAME>" ("<ENQ>",
// "<CR>", "<DEL>"), so that a line shows, copies and reads aloud what it
// holds instead of empty boxes; every other character stays as it is.

#include <QByteArray>
#include <QtGlobal>

// The ASCII name of a code below 32 or of DEL (127): "NUL", "ENQ", "DEL";
// nullptr for any other code.
const char *ControlCharacterName(quint8 code);

QByteArray NameControlCharacters(const QByteArray &text);
