/*
 * Keeps one table of baud rates with their termios constants and derives from it the accepted
 * range and the conversion both ways, so a rate added there reaches all three.
 */
#include "sim/unitlinesettings.h"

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

LineRange UnitLineSettings::range()
{
    LineRange range;
    for (const SpeedEntry &entry : speedTable)
        range.baudRates << entry.rate;
    range.parities = "noe";
    range.dataBits = {7, 8};
    range.stopBits = {LineSettings::OneStop, LineSettings::TwoStop};
    return range;
}

bool UnitLineSettings::parse(const QByteArray &text, UnitLineSettings *settings, QString *reason)
{
    LineSettings line;
    LineSettingsError error;
    if (!ParseLineSettings(text.trimmed(), range(), &line, &error)) {
        if (reason)
            *reason = error.reason;
        return false;
    }
    // Assigned through the base, because the parser fills a plain LineSettings.
    static_cast<LineSettings &>(*settings) = line;
    return true;
}

int UnitLineSettings::characterBits() const
{
    return 1 + dataBits + (parity == 'n' ? 0 : 1) + int(stopBits);
}

qint64 UnitLineSettings::characterTimeNs() const
{
    // For 9600,e,7,1 a character is 1 + 7 + 1 + 1 = 10 bits, which gives 1041666 ns, the fraction
    // dropped. baudRate must not be zero.
    return qint64(characterBits()) * 1000000000LL / baudRate;
}

speed_t UnitLineSettings::speed() const
{
    for (const SpeedEntry &entry : speedTable) {
        if (entry.rate == baudRate)
            return entry.speed;
    }
    // termios takes B0 as a request to hang up, so this result is no speed to run a port at.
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
