/*
 * Turns words for the line settings, the BCC mode and a command into typed values. Each function
 * gives its result only on success; a refusal fills *error with the text as written and returns
 * false or nullptr, so callers must pass a valid error pointer.
 */
#include "runner/valuewords.h"

#include "core/linesettings.h"
#include "runner/yamlhelpers.h"

#include <QStringList>

bool lineSettingsFromText(const QString &value, CommSettingRecord *record, QString *error)
{
    const LineRange menus = LineRange::menus();
    LineSettings line;
    LineSettingsError refused;
    CommSettingRecord parsed;
    // Parsed into a local record first, so *record keeps its old value when either call refuses.
    if (ParseLineSettings(value.toLatin1(), menus, &line, &refused) && SetLine(&parsed, line)) {
        *record = parsed;
        return true;
    }
    QStringList rates;
    for (qint32 rate : menus.baudRates)
        rates << QString::number(rate);
    // Indexed by int(refused.field) below, so these texts must stay in the order of the LineField
    // enumerators.
    const QString why[] = {
        QStringLiteral("four values are needed"),
        QStringLiteral("the baud rate is one of ") + ListInWords(rates, QStringLiteral(" and ")),
        QStringLiteral("the parity is n, o or e"),
        QStringLiteral("the data bits are 7 or 8"),
        QStringLiteral("the stop bits are 1 or 2"),
    };
    // The refused field as written, so that a blank or a stray sign shows.
    const QString field = refused.field == LineField::Form
                              ? QString()
                              : QStringLiteral(", not ") + quoted(QString::fromLatin1(refused.value));
    *error = QStringLiteral("line %1: %2%3 (the form is baud,parity,data,stop, as 9600,e,7,1)")
                 .arg(quoted(value), why[int(refused.field)], field);
    return false;
}

bool bccModeFromText(const QString &value, quint8 *mode, QString *error)
{
    // The match is exact: "01" or " 1" is refused, and toInt() cannot fail on what is let through.
    if (value == QLatin1String("1") || value == QLatin1String("2")) {
        *mode = quint8(value.toInt());
        return true;
    }
    *error = QStringLiteral("bcc must be 1 (one byte) or 2 (two hex digits and CR), not %1").arg(quoted(value));
    return false;
}

const CatalogueEntry *catalogueEntryNamed(const QString &name, QString *error)
{
    QStringList names;
    for (const CatalogueEntry &entry : Catalogue()) {
        // Header lines are neither matched nor offered as the nearest name.
        if (IsHeaderLine(entry.text))
            continue;
        const QByteArray entryName = CommandName(entry.text);
        if (name.toLatin1() == entryName && !name.isEmpty())
            return &entry;
        names << QString::fromLatin1(entryName);
    }
    // The whole entry text, hint and all, names its command too.
    const QByteArray given = CommandName(name.toLatin1());
    // Reached only when no exact name matched. Both sides are cut down by CommandName() here, and
    // an empty result matches nothing.
    for (const CatalogueEntry &entry : Catalogue()) {
        if (!IsHeaderLine(entry.text) && !given.isEmpty() && given == CommandName(entry.text))
            return &entry;
    }
    *error = QStringLiteral("unknown command %1%2").arg(quoted(name), didYouMean(name, names));
    return nullptr;
}
