#include "sim/unitlinesettings.h"

#include <QList>

namespace {

struct SpeedEntry {
    int rate;
    speed_t speed;
};

constexpr SpeedEntry speedTable[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

} // namespace

bool UnitLineSettings::parse(const QByteArray &text, UnitLineSettings *settings, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QList<QByteArray> fields = text.trimmed().split(',');
    if (fields.size() != 4)
        return fail(QStringLiteral("line settings take the form baud,parity,data,stop (for instance 9600,e,7,1)"));

    UnitLineSettings parsed;
    bool ok = false;
    parsed.baudRate = fields[0].trimmed().toInt(&ok);
    if (!ok || parsed.speed() == B0)
        return fail(QStringLiteral("baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"));

    const QByteArray parity = fields[1].trimmed().toLower();
    if (parity != "n" && parity != "o" && parity != "e")
        return fail(QStringLiteral("parity must be n, o or e"));
    parsed.parity = parity.at(0);

    parsed.dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || (parsed.dataBits != 7 && parsed.dataBits != 8))
        return fail(QStringLiteral("data bits must be 7 or 8"));

    parsed.stopBits = fields[3].trimmed().toInt(&ok);
    if (!ok || (parsed.stopBits != 1 && parsed.stopBits != 2))
        return fail(QStringLiteral("stop bits must be 1 or 2"));

    *settings = parsed;
    return true;
}

QByteArray UnitLineSettings::text() const
{
    return QByteArray::number(baudRate) + ',' + parity + ',' + QByteArray::number(dataBits) + ','
           + QByteArray::number(stopBits);
}

int UnitLineSettings::characterBits() const
{
    return 1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits;
}

qint64 UnitLineSettings::characterTimeNs() const
{
    return qint64(characterBits()) * 1000000000LL / baudRate;
}

speed_t UnitLineSettings::speed() const
{
    for (const SpeedEntry &entry : speedTable) {
        if (entry.rate == baudRate)
            return entry.speed;
    }
    return B0;
}

int UnitLineSettings::baudRateOf(speed_t speed)
{
    for (const SpeedEntry &entry : speedTable) {
        if (entry.speed == speed)
            return entry.rate;
    }
    return 0;
}

bool UnitLineSettings::operator==(const UnitLineSettings &other) const
{
    return baudRate == other.baudRate && parity == other.parity && dataBits == other.dataBits
           && stopBits == other.stopBits;
}
