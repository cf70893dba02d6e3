// ConvertCode in both modes, and with mode texts that are neither.
// HEX: two capital digits a character, one blank between pairs, and the digits
// read back give the text. ASCII: the same length, NUL and CR turned into code 1,
// every other character kept.

#include "monitor/convertcode.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"

namespace {

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1; // small letters are no digits of this monitor
}

void checkHex(const QByteArray &text, const QByteArray &result)
{
    if (text.isEmpty()) {
        FUZZ_CHECK(result.isEmpty());
        return;
    }
    FUZZ_CHECK(result.size() == text.size() * 3 - 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = hexValue(result.at(i * 3));
        const int low = hexValue(result.at(i * 3 + 1));
        FUZZ_CHECK(high >= 0 && low >= 0);
        FUZZ_CHECK((high << 4 | low) == quint8(text.at(i)));
        if (i + 1 < text.size())
            FUZZ_CHECK(result.at(i * 3 + 2) == ' ');
    }
}

void checkAscii(const QByteArray &text, const QByteArray &result)
{
    FUZZ_CHECK(result.size() == text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        FUZZ_CHECK(result.at(i) == (c == '\0' || c == '\r' ? '\x01' : c));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    QByteArray mode;
    switch (choice % 3) {
    case 0:
        mode = "HEX";
        break;
    case 1:
        mode = "ASCII";
        break;
    default:
        mode = input.takeText();
        break;
    }
    const QByteArray text = input.takeRest();
    const QByteArray result = ConvertCode(text, mode);

    if (mode == "HEX")
        checkHex(text, result);
    else if (mode == "ASCII")
        checkAscii(text, result);
    else
        FUZZ_CHECK(result.isEmpty());
    return 0;
}
