#pragma once

#include <QByteArray>

// A block made fit for the monitor. Mode "HEX": every character as two capital
// hex digits, pairs separated by one blank. Mode "ASCII": the characters as they
// are, except NUL and CR, which become the character of code 1 so that they
// cannot break the monitor's text. Any other mode text gives the empty text.
QByteArray ConvertCode(const QByteArray &text, const QByteArray &mode);
