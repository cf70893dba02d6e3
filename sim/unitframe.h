#pragma once

// The unit's side of the framing: its data frames and the check of the host's
// frames. The unit has a BCC mode of its own, so these take the mode as an
// argument and never look at the tool's settings (the tool may run in the same
// process).
//
// A frame is STX, text, ETX and the BCC field; the check value is the
// exclusive-or of the text and ETX (STX stays out). BCC mode 1 sends it as one
// character, mode 2 as two capital hex digits followed by CR. The unit computes
// it itself: a host's frame of any length is judged without a failure box.

#include <QByteArray>

namespace UnitFrame {

// How the BCC field of a data frame goes out: right, or damaged on purpose.
enum class BccForm {
    Right,
    Wrong,     // a check value one off the right one
    LowerHex,  // mode 2: hex letters in small case
    NoFinalCr, // mode 2: without the closing CR
};

// The frame STX, text, ETX, BCC in the given mode (1 or 2; anything else is
// taken as 1).
QByteArray build(const QByteArray &text, quint8 bccMode, BccForm form = BccForm::Right);

// True when the frame begins with STX and ends with ETX and a right BCC field
// in the given mode; then *text (if given) is what lies between STX and ETX.
bool check(const QByteArray &frame, quint8 bccMode, QByteArray *text = nullptr);

} // namespace UnitFrame
