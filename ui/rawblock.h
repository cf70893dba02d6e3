#pragma once

// A block typed by the operator for bring-up, turned into its bytes: either
// hex pairs ("02 43 52 43 03 51", blanks and commas optional) or text with
// escapes (\x02, \r, \n, \t, \0, \\, and <STX>-style names of the control
// characters). The bytes go out exactly so: no framing, no BCC, no handshake.

#include <QByteArray>
#include <QString>

enum class RawBlockSyntax {
    HexBytes,
    EscapedText,
};

// The bytes of the typed text; false with *whatIsWrong ("\x4 needs two hex
// digits") when it is not a block of that syntax.
bool ParseRawBlock(const QString &typed, RawBlockSyntax syntax, QByteArray *block, QString *whatIsWrong);
