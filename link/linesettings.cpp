#include "link/linesettings.h"

#include <QList>

#include <algorithm>
#include <array>

namespace {

// The rates that termios names (B50 .. B4000000). Any other rate would need a
// custom divisor, which many drivers (USB adapters, ptys) silently ignore.
constexpr std::array<qint32, 30> standardRates = {
    50,     75,     110,    134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,   19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

#ifdef Q_OS_WIN
// The further CBR_ rates of the Windows serial driver.
constexpr std::array<qint32, 4> windowsRates = {14400, 56000, 128000, 256000};
#endif

bool allDigits(const QByteArray &field)
{
    return !field.isEmpty() && std::all_of(field.begin(), field.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

} // namespace

bool LineSettings::isStandardBaudRate(qint64 rate)
{
    if (std::find(standardRates.begin(), standardRates.end(), rate) != standardRates.end())
        return true;
#ifdef Q_OS_WIN
    if (std::find(windowsRates.begin(), windowsRates.end(), rate) != windowsRates.end())
        return true;
#endif
    return false;
}

bool LineSettings::parse(const QByteArray &text, LineSettings *settings, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };

    const QList<QByteArray> fields = text.split(',');
    if (fields.size() != 4)
        return refuse(QStringLiteral("the settings must have the form baud,parity,data,stop"));
    const QByteArray &baud = fields[0];
    const QByteArray &parity = fields[1];
    const QByteArray &data = fields[2];
    const QByteArray &stop = fields[3];

    LineSettings parsed;

    // Seven digits hold every standard rate; a longer field cannot be one and
    // must not overflow the conversion.
    if (!allDigits(baud) || baud.size() > 7 || !isStandardBaudRate(baud.toLongLong()))
        return refuse(QStringLiteral("the baud rate must be a standard rate from 50 to 4000000"));
    parsed.baudRate = qint32(baud.toLongLong());

    if (parity.size() != 1)
        return refuse(QStringLiteral("the parity must be n, o, e, m or s"));
    switch (parity[0]) {
    case 'n': case 'N': parsed.parity = QSerialPort::NoParity; break;
    case 'o': case 'O': parsed.parity = QSerialPort::OddParity; break;
    case 'e': case 'E': parsed.parity = QSerialPort::EvenParity; break;
    case 'm': case 'M': parsed.parity = QSerialPort::MarkParity; break;
    case 's': case 'S': parsed.parity = QSerialPort::SpaceParity; break;
    default: return refuse(QStringLiteral("the parity must be n, o, e, m or s"));
    }

    if (data.size() != 1 || data[0] < '5' || data[0] > '8')
        return refuse(QStringLiteral("the data bits must be 5, 6, 7 or 8"));
    parsed.dataBits = QSerialPort::DataBits(data[0] - '0');

    if (stop == "1") {
        parsed.stopBits = QSerialPort::OneStop;
    } else if (stop == "1.5") {
        // A UART sends one and a half stop bits only with 5 data bits: there
        // the two-stop-bit setting gives 1.5. Elsewhere the driver would
        // quietly send one stop bit.
        if (parsed.dataBits != QSerialPort::Data5)
            return refuse(QStringLiteral("1.5 stop bits need 5 data bits"));
#ifdef Q_OS_WIN
        parsed.stopBits = QSerialPort::OneAndHalfStop;
#else
        parsed.stopBits = QSerialPort::TwoStop;
#endif
    } else if (stop == "2") {
        // With 5 data bits the two-stop-bit setting sends 1.5 stop bits.
        if (parsed.dataBits == QSerialPort::Data5)
            return refuse(QStringLiteral("2 stop bits need 6, 7 or 8 data bits"));
        parsed.stopBits = QSerialPort::TwoStop;
    } else {
        return refuse(QStringLiteral("the stop bits must be 1, 1.5 or 2"));
    }

    if (settings)
        *settings = parsed;
    return true;
}
