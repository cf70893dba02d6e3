/*
 * Looks names up with the code itself as table index, and builds the monitor's text by asking for
 * each character's name in turn.
 */
#include "monitor/controlnames.h"

namespace {

const char *const asciiControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

} // namespace

const char *ControlCharacterName(quint8 code)
{
    if (code < 32)
        return asciiControlNames[code];
    return code == 0x7F ? "DEL" : nullptr;
}

QByteArray NameControlCharacters(const QByteArray &text)
{
    QByteArray named;
    // Only a first guess: each name lengthens the text, as "A" and CR, 2 bytes, become "A<CR>", 5.
    named.reserve(text.size());
    for (const char c : text) {
        const char *name = ControlCharacterName(quint8(c));
        if (!name) {
            named += c;
            continue;
        }
        named += '<';
        named += name;
        named += '>';
    }
    return named;
}
