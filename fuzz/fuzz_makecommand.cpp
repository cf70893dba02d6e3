// MakeCommand and GetParameter against a plain reference, for catalogue entries
// (with blanks around their names) and for entry texts of any bytes, with box
// texts that hold any characters, those without an 8-bit code included.

#include "core/catalogue.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "core/protocolsettings.h"
#include "tests/support/recordingboxes.h"

#include <string>

namespace {

// Takes the text before the first '(', or the whole text when there is none, and trims blanks at
// both ends: "  Ab c (x)" gives "Ab c". Only the blank character is trimmed, not tabs.
std::string referenceName(const std::string &entry)
{
    std::string name = entry.substr(0, entry.find('('));
    const size_t begin = name.find_first_not_of(' ');
    // A name of blanks alone ends here; substr would throw on a begin of npos.
    if (begin == std::string::npos)
        return std::string();
    return name.substr(begin, name.find_last_not_of(' ') - begin + 1);
}

// The first entry with this name wins. Empty texts and those starting with '-' never match, and
// each entry's text is reduced the same way as the name sought.
const CatalogueEntry *referenceFind(const std::string &name)
{
    for (const CatalogueEntry &entry : Catalogue()) {
        const std::string text(entry.text);
        if (!text.empty() && text[0] != '-' && referenceName(text) == name)
            return &entry;
    }
    return nullptr;
}

// The box text as 8-bit codes; false when a character has none.
bool referenceEightBit(const QString &box, std::string *out)
{
    // Goes by UTF-16 units, so a character outside the basic plane fails too: both its surrogates
    // lie above 0xFF. After a failure, out holds only the characters before it.
    for (const QChar c : box) {
        if (c.unicode() > 0xFF)
            return false;
        out->push_back(char(c.unicode()));
    }
    return true;
}

// Each CR LF pair becomes one 0x1F and those at the end are dropped: "A\r\nB\r\n" gives "A\x1fB".
// A lone CR or LF is kept.
std::string referenceWriteData(std::string data)
{
    std::string joined;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            joined.push_back('\x1f');
            ++i;
        } else {
            joined.push_back(data[i]);
        }
    }
    while (!joined.empty() && joined.back() == '\x1f')
        joined.pop_back();
    return joined;
}

// Bits 0 and 1 count the blanks in front, bits 2 and 3 those behind: 6 gives two in front and one
// behind.
QByteArray decorated(const char *text, quint8 blanks)
{
    return QByteArray(blanks & 3, ' ') + QByteArray(text) + QByteArray((blanks >> 2) & 3, ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingBoxes reporter;
    // The framing keeps its defaults: referenceWriteData writes 0x1F itself, so the comparison
    // needs that as DataSeparator.
    const FramingSettings framing;
    const QByteArray &DataSeparator = framing.DataSeparator;

    FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    QByteArray entryText;
    if (choice & 1)
        entryText = input.takeText();
    else
        entryText = decorated(Catalogue()[input.takeByte() % CatalogueSize].text, choice >> 1);
    const QString parameterText = input.takeBoxText();
    const QString writeDataText = input.takeBoxText();

    bool converted = false;
    QString failure;
    const QByteArray command = MakeCommand(entryText, parameterText, writeDataText, DataSeparator, &converted, &failure);

    const std::string name = referenceName(entryText.toStdString());
    const CatalogueEntry *entry = referenceFind(name);
    if (!entry) {
        FUZZ_CHECK(command.isEmpty());
        FUZZ_CHECK(reporter.boxes.isEmpty());
        return 0;
    }

    std::string expected = entry->code;
    bool failed = false;
    if (entry->source != ParameterSource::None) {
        std::string box;
        const QString &boxText = entry->source == ParameterSource::WriteDataBox ? writeDataText : parameterText;
        if (!referenceEightBit(boxText, &box))
            failed = true;
        else if (entry->source == ParameterSource::ParameterBox)
            expected += box;
        else
            expected += referenceWriteData(box);
    }
    // After a failed conversion expected is still the bare code, so the command must be the code
    // without a parameter.
    FUZZ_CHECK(command.toStdString() == expected);
    // A pure function: the failure comes back, no box is shown.
    FUZZ_CHECK(reporter.boxes.isEmpty());
    FUZZ_CHECK(converted == !failed);
    FUZZ_CHECK(failure.isEmpty() == !failed);
    if (failed)
        FUZZ_CHECK(failure.endsWith(QLatin1String("\r\n Please confirm data box")));

    // GetParameter alone gives what follows the code.
    const QByteArray parameter = GetParameter(QByteArray::fromStdString(name), parameterText, writeDataText, DataSeparator);
    // Holds after a failed conversion too, where it requires an empty parameter.
    FUZZ_CHECK(QByteArray(entry->code) + parameter == command);
    if (entry->source == ParameterSource::WriteDataBox) {
        FUZZ_CHECK(!parameter.contains("\r\n"));
        FUZZ_CHECK(!parameter.endsWith(DataSeparator));
    }
    return 0;
}
