#pragma once

// A fault that the simulated unit commits on purpose: what it does instead of
// the normal block, where, and how many times. sim/README.md lists them.

#include <QByteArray>
#include <QByteArrayList>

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

// The names of the places and kinds, one table for every reader of faults.
// Sequence files write a kind's name as it is here ("bad-bcc"); cardunit-sim's
// fault scripts write it without its hyphens ("badbcc"). Either form is taken.
namespace FaultNames {

QByteArray placeName(FaultPlace place); // "enq", "frame", "eot", "data"
QByteArray kindName(FaultKind kind);    // "no-answer", "nak", ... "hang-up"
// The name as a fault script word: without hyphens ("badbcc").
QByteArray scriptWord(const QByteArray &name);

QByteArrayList placeNames();
QByteArrayList kindNames();

// False, with *place or *kind unchanged, for a word that names none.
bool placeOf(const QByteArray &word, FaultPlace *place);
bool kindOf(const QByteArray &word, FaultKind *kind);

} // namespace FaultNames
