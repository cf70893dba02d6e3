#include "core/linesettings.h"

#include "core/menuvalues.h"

#include <algorithm>

namespace {

// Seven digits hold every rate of any range; a longer field cannot be one and
// must not overflow the conversion.
constexpr qsizetype MaxBaudDigits = 7;

bool allDigits(const QByteArray &field)
{
    // all_of is true for an empty field, hence the separate test. Signs, blanks and a decimal
    // point are refused as well.
    return !field.isEmpty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

QByteArray stopText(LineSettings::StopBits stop)
{
    // One and a half has the value 15, which would otherwise be written as "15"; the other values
    // are their own counts.
    return stop == LineSettings::OneAndHalfStop ? QByteArray("1.5") : QByteArray::number(int(stop));
}

QStringList numbers(const QList<int> &values)
{
    QStringList words;
    for (int value : values)
        words << QString::number(value);
    return words;
}

QString rateReason(const LineRange &range)
{
    QStringList rates;
    for (qint32 rate : range.baudRates)
        rates << QString::number(rate);
    return QStringLiteral("the baud rate must be ")
           + (range.baudRateWords.isEmpty() ? ListInWords(rates) : range.baudRateWords);
}

QString parityReason(const LineRange &range)
{
    QStringList letters;
    for (char letter : range.parities)
        letters << QString(QLatin1Char(letter));
    return QStringLiteral("the parity must be ") + ListInWords(letters);
}

QString dataBitsReason(const LineRange &range)
{
    return QStringLiteral("the data bits must be ") + ListInWords(numbers(range.dataBits));
}

QString stopBitsReason(const LineRange &range)
{
    QStringList stops;
    for (LineSettings::StopBits s : range.stopBits)
        stops << QString::fromLatin1(stopText(s));
    return QStringLiteral("the stop bits must be ") + ListInWords(stops);
}

// A UART sends one and a half stop bits only with 5 data bits, and with 5
// data bits its two-stop-bit setting gives 1.5: elsewhere the driver would
// quietly send something else. Empty when the pair is sound.
QString stopBitsPairReason(LineSettings::StopBits stopBits, int dataBits)
{
    if (stopBits == LineSettings::OneAndHalfStop && dataBits != 5)
        return QStringLiteral("1.5 stop bits need 5 data bits");
    if (stopBits == LineSettings::TwoStop && dataBits == 5)
        return QStringLiteral("2 stop bits need 6, 7 or 8 data bits");
    return {};
}

} // namespace

QByteArray LineSettings::text() const
{
    return QByteArray::number(baudRate) + ',' + parity + ',' + QByteArray::number(dataBits) + ','
           + stopText(stopBits);
}

bool LineSettings::operator==(const LineSettings &other) const
{
    return baudRate == other.baudRate && parity == other.parity && dataBits == other.dataBits
           && stopBits == other.stopBits;
}

LineRange LineRange::menus()
{
    LineRange range;
    // The rates double from 1200 with each index: 1200, 2400, 4800, 9600, 19200.
    for (int i = 0; i < MenuValues::BaudrateCount; ++i)
        range.baudRates << MenuValues::baudrateForIndex(i);
    // This order is the one a refusal shows: "n, o or e".
    range.parities = "noe";
    for (int i = 0; i < MenuValues::BitlengthCount; ++i)
        range.dataBits << MenuValues::bitlengthForIndex(i);
    // The cast holds because OneStop and TwoStop have the values 1 and 2, the counts that the menu
    // gives.
    for (int i = 0; i < MenuValues::StopbitCount; ++i)
        range.stopBits << LineSettings::StopBits(MenuValues::stopbitForIndex(i));
    return range;
}

LineRange LineRange::serialLine()
{
    LineRange range;
    // The rates that termios names (B50 .. B4000000). Any other rate would need
    // a custom divisor, which many drivers (USB adapters, ptys) silently ignore.
    range.baudRates = {50,     75,     110,    134,     150,     200,     300,     600,     1200,    1800,
                       2400,   4800,   9600,   19200,   38400,   57600,   115200,  230400,  460800,  500000,
                       576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
#ifdef Q_OS_WIN
    // The further CBR_ rates of the Windows serial driver.
    range.baudRates << 14400 << 56000 << 128000 << 256000;
    // The added rates stand at the end of the list, so sorting restores the rising order that
    // LineRange promises.
    std::sort(range.baudRates.begin(), range.baudRates.end());
#endif
    range.baudRateWords = QStringLiteral("a standard rate from 50 to 4000000");
    range.parities = "noems";
    range.dataBits = {5, 6, 7, 8};
    range.stopBits = {LineSettings::OneStop, LineSettings::OneAndHalfStop, LineSettings::TwoStop};
    return range;
}

bool LineRange::contains(const LineSettings &line) const
{
    // Each field is tested by itself. The rule that ties the stop bits to the data bits is kept in
    // ParseLineSettings.
    return baudRates.contains(line.baudRate) && parities.contains(line.parity) && dataBits.contains(line.dataBits)
           && stopBits.contains(line.stopBits);
}

QString ListInWords(const QStringList &values, const QString &lastJoin)
{
    // An empty list gives the empty text and a single value stands alone; last() below needs a
    // list that is not empty.
    if (values.size() < 2)
        return values.join(QString());
    return values.mid(0, values.size() - 1).join(QStringLiteral(", ")) + lastJoin + values.last();
}

bool ParseLineSettings(const QByteArray &text, const LineRange &range, LineSettings *settings,
                       LineSettingsError *error)
{
    auto refuse = [error](LineField field, const QByteArray &value, const QString &reason) {
        if (error)
            *error = {field, value, reason};
        return false;
    };

    const QList<QByteArray> fields = text.split(',');
    if (fields.size() != 4)
        return refuse(LineField::Form, text,
                      QStringLiteral("the settings must have the form baud,parity,data,stop (for instance 9600,e,7,1)"));
    const QByteArray &baud = fields[0];
    const QByteArray &parity = fields[1];
    const QByteArray &data = fields[2];
    const QByteArray &stop = fields[3];

    LineSettings parsed;

    if (!allDigits(baud) || baud.size() > MaxBaudDigits || !range.baudRates.contains(qint32(baud.toLongLong())))
        return refuse(LineField::Baudrate, baud, rateReason(range));
    parsed.baudRate = qint32(baud.toLongLong());

    const char letter = parity.size() == 1 ? asciiLower(parity[0]) : '\0';
    if (letter == '\0' || !range.parities.contains(letter))
        return refuse(LineField::Parity, parity, parityReason(range));
    parsed.parity = letter;

    const int bits = data.size() == 1 && data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : -1;
    if (!range.dataBits.contains(bits))
        return refuse(LineField::DataBits, data, dataBitsReason(range));
    parsed.dataBits = bits;

    LineSettings::StopBits stopBits = LineSettings::OneStop;
    if (stop == "1")
        stopBits = LineSettings::OneStop;
    else if (stop == "1.5")
        stopBits = LineSettings::OneAndHalfStop;
    else if (stop == "2")
        stopBits = LineSettings::TwoStop;
    else
        return refuse(LineField::StopBits, stop, stopBitsReason(range));
    if (!range.stopBits.contains(stopBits))
        return refuse(LineField::StopBits, stop, stopBitsReason(range));
    if (const QString pair = stopBitsPairReason(stopBits, bits); !pair.isEmpty())
        return refuse(LineField::StopBits, stop, pair);
    parsed.stopBits = stopBits;

    if (settings)
        *settings = parsed;
    return true;
}

bool CheckLineSettings(const LineSettings &line, const LineRange &range, LineSettingsError *error)
{
    auto refuse = [error](LineField field, const QByteArray &value, const QString &reason) {
        if (error)
            *error = {field, value, reason};
        return false;
    };
    if (!range.baudRates.contains(line.baudRate))
        return refuse(LineField::Baudrate, QByteArray::number(line.baudRate), rateReason(range));
    if (!range.parities.contains(line.parity))
        return refuse(LineField::Parity, QByteArray(1, line.parity), parityReason(range));
    if (!range.dataBits.contains(line.dataBits))
        return refuse(LineField::DataBits, QByteArray::number(line.dataBits), dataBitsReason(range));
    if (!range.stopBits.contains(line.stopBits))
        return refuse(LineField::StopBits, stopText(line.stopBits), stopBitsReason(range));
    if (const QString pair = stopBitsPairReason(line.stopBits, line.dataBits); !pair.isEmpty())
        return refuse(LineField::StopBits, stopText(line.stopBits), pair);
    return true;
}
