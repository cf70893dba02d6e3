/*
 * Translates between an outcome kind, its written name and the status text of a finished step. One
 * table pairs kinds with names, and both lookups and the list of names walk it, so they cannot
 * disagree. Classifying a status stands apart: it compares fixed texts and does not use the table.
 */
#include "runner/outcomekind.h"

#include <array>
#include <utility>

namespace {

// The size is written out, so a new kind needs its row and a higher count; without a row
// outcomeName() gives an empty string.
const std::array<std::pair<OutcomeKind, const char *>, 10> names = {{
    {OutcomeKind::Ok, "ok"},
    {OutcomeKind::NoResponse, "no-response"},
    {OutcomeKind::NakOverflow, "nak-overflow"},
    {OutcomeKind::Nak, "nak"},
    {OutcomeKind::Can, "can"},
    {OutcomeKind::Dle, "dle"},
    {OutcomeKind::BccOverflow, "bcc-overflow"},
    {OutcomeKind::Unexpected, "unexpected"},
    {OutcomeKind::SendError, "send-error"},
    {OutcomeKind::Lost, "lost"},
}};

} // namespace

QString outcomeName(OutcomeKind kind)
{
    for (const auto &entry : names) {
        if (entry.first == kind)
            return QString::fromLatin1(entry.second);
    }
    return QString();
}

// The match is exact, capitals included: "NAK" is not found. On false, *kind keeps its old value.
bool outcomeFromName(const QString &name, OutcomeKind *kind)
{
    for (const auto &entry : names) {
        if (name == QLatin1String(entry.second)) {
            *kind = entry.first;
            return true;
        }
    }
    return false;
}

QStringList outcomeNames()
{
    QStringList list;
    for (const auto &entry : names)
        list << QString::fromLatin1(entry.second);
    return list;
}

// ResponseOK decides first, whatever the text says. Lost never comes from here, as no status text
// stands for it.
OutcomeKind outcomeFromStatus(const QString &StatusText, bool ResponseOK)
{
    if (ResponseOK)
        return OutcomeKind::Ok;
    // The overflow texts stand in front of (or in place of) the last answer's.
    if (StatusText.startsWith(QLatin1String("Communication Data Error. Data send overflow.")))
        return OutcomeKind::NakOverflow;
    if (StatusText == QLatin1String("Communication Data Error\r\nNAK send overflow"))
        return OutcomeKind::BccOverflow;
    if (StatusText == QLatin1String("[NAK] Received"))
        return OutcomeKind::Nak;
    if (StatusText == QLatin1String("[CAN] Received"))
        return OutcomeKind::Can;
    if (StatusText == QLatin1String("[DLE] Received"))
        return OutcomeKind::Dle;
    if (StatusText == QLatin1String("No response"))
        return OutcomeKind::NoResponse;
    if (StatusText == QLatin1String("Send error"))
        return OutcomeKind::SendError;
    // "Unexpected response", and a failed step whose text still reads as a
    // success (a data frame without STX).
    return OutcomeKind::Unexpected;
}
