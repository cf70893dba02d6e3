#pragma once

// Text from outside the program (a sequence's step names and devices, the
// name a process gave itself, a trace's step titles, a USB adapter's
// descriptor strings) on its way to a terminal: it must not be able to move
// the cursor, clear the screen, set the window title or turn the text around.
// Every printer passes such text through here. Control characters are shown
// as the unit's bytes are, <1B>; the C1 controls and the characters that
// reorder text as <U+202E>; bytes that are not UTF-8 as U+FFFD.

#include <QByteArray>
#include <QString>

namespace TerminalText {

QString shown(const QString &text);
// Bytes read from the system (a process name, a descriptor string), as UTF-8.
QString shown(const QByteArray &utf8);
// A text of whole lines made here (a table, a report on standard error):
// each line shown as above, its line feeds kept. The last guard of a
// printer whose fields were already shown, so that none is forgotten.
QString shownLines(const QString &text);

} // namespace TerminalText
