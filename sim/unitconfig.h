#pragma once

// How a simulated unit starts: its line, framing, timing and sample card.

#include <QByteArray>

#include <array>

struct UnitConfig {
    QByteArray lineSettings = "9600,e,7,1"; // the unit's own line settings
    quint8 bccMode = 1;                     // 1 one character, 2 two hex digits and CR
    bool crAnswers = false;                 // answer ACK CR, ACK CR ENQ CR, NAK CR, CAN CR
    int reactionDelayMs = 5;                // before each answer
    QByteArray password = "0000";           // EEPROM Open password
    std::array<QByteArray, 3> tracks = {{"%B4000123412341234^SAMPLE/CARD^2912?",
                                         ";4000123412341234=2912101?",
                                         ";0123456789?"}};
    bool cardInside = true;                 // a card with the tracks above is inside at start
};
