#include "core/catalogue.h"

#include "core/messagetexts.h"
#include "core/replacetext.h"

namespace {

using P = ParameterSource;

// Lookup goes by the text before any "(" and takes the first match, so those names must stay
// unique. A leading dash is what marks a heading, so no command's text may begin with one.
const std::array<CatalogueEntry, CatalogueSize> catalogue = {{
    {"--------Common Commands --------", "", P::None},
    {"Read", "CRC", P::None},
    {"Write (first/second/third)", "CWC", P::WriteDataBox},
    {"Operation Prohibit", "CP", P::None},
    {"Reset", "RS", P::None},
    {"Status Check", "AP", P::None},
    {"------Motorized Series Only---------", "", P::None},
    {"Eject Front", "CEF", P::None},
    {"Eject Rear", "CER", P::None},
    {"Eject Hold Front", "CEMF", P::None},
    {"Eject Hold Rear", "CEMR", P::None},
    {"Card End Position :Front", "CHF", P::None},
    {"Card End Position :Rear", "CHR", P::None},
    {"Card End Position :Inside Unit", "CHS", P::None},
    {"Card End Position :Hold Front", "CHMF", P::None},
    {"Card End Position :Hold Rear", "CHMR", P::None},
    {"Holding Time and Pull out Rear (time)", "CIR", P::ParameterBox},
    {"Holding Time and Pull in Inside (time)", "CIS", P::ParameterBox},
    {"Shutter Open", "ST", P::None},
    {"----Hi-Co/Low-Co Switchable Only---", "", P::None},
    {"Change Coercivity Low-Co 1", "HCL", P::None},
    {"Change Coercivity Low-Co 2", "HCM", P::None},
    {"Change Coercivity Hi-Co", "HCH", P::None},
    {"------TQL-2xx/3xx Series Only----", "", P::None},
    {"Smart Card Set", "ICS", P::None},
    {"Smart Card Reset", "ICR", P::None},
    {"------WY-2xx Series Only---------", "", P::None},
    {"Read insert Front", "CRG", P::None},
    {"Write insert Front (first/second/third)", "CWG", P::WriteDataBox},
    {"------EEPROM Control------------", "", P::None},
    {"EEPROM Open (password)", "EO", P::ParameterBox},
    {"EEPROM Close", "EC", P::None},
    {"EEPROM Read (address)", "ER", P::ParameterBox},
    {"EEPROM Write Start", "EE", P::None},
    {"EEPROM Write (address, value)", "EW", P::ParameterBox},
    {"EEPROM Write End", "ED", P::None},
    {"----------------------------------", "", P::None},
}};

// Trims blanks (code 32) only; other white space belongs to the name.
QByteArray trimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == ' ')
        ++begin;
    while (end > begin && text.at(end - 1) == ' ')
        --end;
    return text.mid(begin, end - begin);
}

// The match is exact and case-sensitive, on the name without its bracketed hint. The pointer leads
// into the constant table, so it stays valid and the caller must not free it; headings and unknown
// names give null.
const CatalogueEntry *findCommand(const QByteArray &name)
{
    for (const CatalogueEntry &entry : catalogue) {
        if (IsHeaderLine(entry.text))
            continue;
        if (CommandName(entry.text) == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool EightBitText(const QString &boxText, QByteArray *out, QString *failure)
{
    QByteArray bytes(boxText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < boxText.size(); ++i) {
        const char16_t unit = boxText.at(i).unicode();
        if (unit > 0xFF) {
            if (failure) {
                const QString hex = QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
                *failure = QStringLiteral("The character U+%1 has no 8-bit code.").arg(hex);
            }
            return false;
        }
        bytes[i] = char(unit);
    }
    *out = bytes;
    return true;
}

const std::array<CatalogueEntry, CatalogueSize> &Catalogue()
{
    return catalogue;
}

bool IsHeaderLine(const QByteArray &entryText)
{
    return entryText.startsWith('-');
}

QByteArray CommandName(const QByteArray &entryText)
{
    // "Write (first/second/third)" is cut to "Write " and trimmed to "Write"; text without a
    // bracket is only trimmed.
    const qsizetype open = entryText.indexOf('(');
    return trimBlanks(open >= 0 ? entryText.left(open) : entryText);
}

QByteArray MakeCommand(const QByteArray &entryText, const QString &parameterText,
                       const QString &writeDataText, const QByteArray &DataSeparator, bool *converted,
                       QString *failure)
{
    if (converted)
        *converted = true;
    const QByteArray name = CommandName(entryText);
    const CatalogueEntry *entry = findCommand(name);
    // An unknown name or a heading returns empty with converted still true, so converted alone
    // does not show that there is a command to send.
    if (!entry)
        return {};
    QByteArray command(entry->code);
    // When the conversion fails, GetParameter returns nothing and the bare code is left, such as
    // "CWC" for a write. The caller must therefore check converted before using the result.
    if (entry->source != ParameterSource::None)
        command += GetParameter(name, parameterText, writeDataText, DataSeparator, converted, failure);
    return command;
}

QByteArray GetParameter(const QByteArray &name, const QString &parameterText,
                        const QString &writeDataText, const QByteArray &DataSeparator, bool *converted,
                        QString *failure)
{
    if (converted)
        *converted = true;
    const CatalogueEntry *entry = findCommand(name);
    if (!entry || entry->source == ParameterSource::None)
        return {};

    QByteArray box;
    QString description;
    const QString &boxText = entry->source == ParameterSource::WriteDataBox ? writeDataText : parameterText;
    if (!EightBitText(boxText, &box, &description)) {
        if (failure)
            *failure = MessageTexts::confirmDataBox(description);
        if (converted)
            *converted = false;
        return {};
    }
    if (entry->source == ParameterSource::ParameterBox)
        return box;

    QByteArray data = ReplaceText(box, QByteArrayLiteral("\r\n"), DataSeparator);
    while (!data.isEmpty() && data.endsWith(DataSeparator))
        data.chop(DataSeparator.size());
    return data;
}
