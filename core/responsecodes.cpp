/*
 * Finds the wording by exact comparison with one literal after another, so an empty, longer or
 * lower-case code falls through to the end.
 */
#include "core/responsecodes.h"

QString ResponseCodeText(const QByteArray &code)
{
    if (code == "DR")
        return QStringLiteral("Read response");
    if (code == "DW")
        return QStringLiteral("Write verify response");
    if (code == "DH")
        return QStringLiteral("Card holding event response");
    if (code == "DA")
        return QStringLiteral("Unit status response");
    if (code == "DE")
        return QStringLiteral("EEPROM Data response");
    return QString();
}
