#pragma once

// A fault that the simulated unit commits on purpose: what it does instead of
// the normal block, where, and how many times. sim/README.md lists them.

// Where a fault strikes: the unit's answer to ENQ, to the frame, to EOT, or the
// data frame (and its repeats; announced "DH" frames included).
enum class FaultPlace { Enq, Frame, Eot, DataFrame };

enum class FaultKind {
    NoAnswer,     // say nothing
    Nak,          // NAK (NAK CR in the CR variant)
    Can,          // CAN
    Dle,          // DLE
    BadBcc,       // data frame with a wrong BCC
    SplitBlock,   // the block in two pieces, gapMs apart
    LowerHex,     // BCC mode 2: small hex letters in the data frame's BCC
    NoFinalCr,    // BCC mode 2: the data frame's BCC without its CR
    Garbage,      // garbage bytes instead of the answer
    HangUp,       // the line closes, as when a cable is pulled
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    FaultPlace place = FaultPlace::Enq;
    int count = 1;  // strikes this many times, then is spent
    int gapMs = 0;  // SplitBlock: the pause between the pieces
};
