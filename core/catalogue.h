#pragma once

// The fixed, ordered list of commands that the operator can send, and the rule
// that turns a chosen entry and the two input boxes into the command text.

#include <QByteArray>
#include <QString>

#include <array>

enum class ParameterSource { None, ParameterBox, WriteDataBox };

struct CatalogueEntry {
    const char *text;   // as listed in the command list
    const char *code;   // command code; empty for a header line
    ParameterSource source;
};

constexpr int CatalogueSize = 37;
const std::array<CatalogueEntry, CatalogueSize> &Catalogue();

// A header line titles a group of commands and selects none: it begins with "-".
bool IsHeaderLine(const QByteArray &entryText);

// The name of an entry: its text up to the first "(", without leading and
// trailing blanks.
QByteArray CommandName(const QByteArray &entryText);

// The command text for an entry (never a header line) and the texts of the
// parameter box and the write-data box: the code followed by its parameter,
// the lines of write data joined by DataSeparator. An entry that names no
// command gives the empty text. *converted (when given) turns false when the
// parameter could not be converted: the command must then not be sent, and
// *failure (when given) is the text of the failure box that says so.
QByteArray MakeCommand(const QByteArray &entryText, const QString &parameterText,
                       const QString &writeDataText, const QByteArray &DataSeparator,
                       bool *converted = nullptr, QString *failure = nullptr);

// The parameter for a command name. The boxes hold what the operator typed; a
// character that has no 8-bit code fails the conversion: the empty parameter,
// *converted false, and in *failure the box's text, the description with
// " Please confirm data box". Nothing is shown here; the caller shows it.
QByteArray GetParameter(const QByteArray &name, const QString &parameterText,
                        const QString &writeDataText, const QByteArray &DataSeparator,
                        bool *converted = nullptr, QString *failure = nullptr);

// The text of a box as 8-bit codes, one byte a character. False when a
// character has none, with *failure (when given) saying which.
bool EightBitText(const QString &boxText, QByteArray *out, QString *failure = nullptr);
