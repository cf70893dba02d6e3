#pragma once

// A received block taken apart by the framing in force, and the unit's
// control answers told apart. Every reader of the unit's blocks (the engine's
// message line, the monitor's notes, the runner's judge) uses these, so that a
// block means one thing everywhere.

#include "core/protocolsettings.h"

#include <QByteArray>
#include <QList>

// The block check of a received frame, judged as CheckBCC judges it.
struct FrameCheck {
    quint8 mode = 0;       // the BCC mode it was judged by (0: no BCC field)
    bool fits = true;      // false: the frame is too short to hold its BCC field
    quint8 expected = 0;   // the check value that the rest of the frame gives
    QByteArray got;        // the BCC field as received: one character, or the two digits without CR
    bool endsWithCR = false; // mode 2: the field ends in CR, as it must
    bool good = true;      // the field is the one that the rest gives (always in mode 0)
};

struct ParsedFrame {
    // Where the frame ends before its BCC field.
    enum class End {
        None,    // the framing puts nothing after the text
        Found,   // ETX (or CR LF) is there
        Missing, // the framing puts one there, and it is not there
    };

    bool beginsWithSTX = false; // the block's first characters are STXChar
    QByteArray code;            // the response code: up to two characters after the first STX, else the first two
    QByteArray data;            // what follows the code, up to the end marker
    End end = End::None;
    FrameCheck bcc;

    // The data split at the separator (the tracks of a Read); the whole data
    // as one field when the separator is empty.
    QList<QByteArray> fields(const QByteArray &separator) const;
};

// Takes a block apart as MakeSendData builds a frame: start, code, data, end,
// BCC field. A block too short for its BCC field has neither code nor data.
ParsedFrame ParseFrame(const QByteArray &block, const FramingSettings &framing);

// The response code as the message line reads it from any answer: the two
// characters after the first STXChar, or the first two without one; fewer
// when the answer ends sooner.
QByteArray ResponseCode(const QByteArray &block, const FramingSettings &framing);

// What a block of the handshake is: one control character, alone or followed
// by CR, or ACK then ENQ (each alone, or each followed by CR).
enum class ControlAnswer { None, ACK, NAK, CAN, ENQ, EOT, DLE, ACKENQ };

ControlAnswer ClassifyControl(const QByteArray &block, const FramingSettings &framing);
// The same with the protocol's own control characters.
ControlAnswer ClassifyControl(const QByteArray &block);
