/*
 * Looks up one table in two ways, from code to meaning and from meaning to words. ResponseCodeText
 * chains the two, so an unknown code becomes None and then a null text.
 */
#include "core/responsecodes.h"

#include <array>

namespace {

struct KnownCode {
    const char *code;
    ResponseMeaning meaning;
    const char *text;
};

// None has no row, which is what leaves it without words. A new row needs the array's count raised
// too.
const std::array<KnownCode, 5> knownCodes = {{
    {"DR", ResponseMeaning::Read, "Read response"},
    {"DW", ResponseMeaning::WriteVerify, "Write verify response"},
    {"DH", ResponseMeaning::CardHolding, "Card holding event response"},
    {"DA", ResponseMeaning::UnitStatus, "Unit status response"},
    {"DE", ResponseMeaning::EepromData, "EEPROM Data response"},
}};

} // namespace

ResponseMeaning ResponseMeaningOf(const QByteArray &code)
{
    for (const KnownCode &known : knownCodes) {
        // The whole code must match: "DR1" or "D" gives None.
        if (code == known.code)
            return known.meaning;
    }
    return ResponseMeaning::None;
}

QString ResponseMeaningText(ResponseMeaning meaning)
{
    for (const KnownCode &known : knownCodes) {
        if (meaning == known.meaning)
            return QString::fromLatin1(known.text);
    }
    return QString();
}

QString ResponseCodeText(const QByteArray &code)
{
    return ResponseMeaningText(ResponseMeaningOf(code));
}
