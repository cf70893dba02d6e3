/*
 * Keeps one device name per port, port N at index N - 1, starting from the platform's names.
 * applyMapping() checks the whole text before it calls setDevice(), so a refused mapping leaves
 * the map as it was.
 */
#include "link/portmap.h"

#include <algorithm>

PortMap::PortMap()
{
    for (int port = 1; port <= PortCount; ++port)
        m_devices[size_t(port - 1)] = defaultDevice(port);
}

QString PortMap::device(int port) const
{
    if (port < 1 || port > PortCount)
        return QString();
    return m_devices[size_t(port - 1)];
}

void PortMap::setDevice(int port, const QString &device)
{
    // Ignored without a report; applyMapping() checks the range itself so that it can give a
    // reason.
    if (port < 1 || port > PortCount)
        return;
    m_devices[size_t(port - 1)] = device;
}

bool PortMap::applyMapping(const QString &mapping, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };

    // Splits at the first equals sign, so a device name may contain more of them: "2=/dev/a=b"
    // maps port 2 to "/dev/a=b".
    const qsizetype equals = mapping.indexOf(QLatin1Char('='));
    if (equals < 0)
        return refuse(QStringLiteral("Malformed port mapping \"%1\": expected N=DEVICE").arg(mapping));
    const QString number = mapping.left(equals);
    const QString device = mapping.mid(equals + 1);

    // toInt() alone would also take a sign or surrounding spaces, as in "+1" or " 1".
    const bool digitsOnly = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digitsOnly)
        return refuse(QStringLiteral("Malformed port mapping \"%1\": expected N=DEVICE").arg(mapping));
    // Leading zeros say nothing ("01" and "001" are both 1); what is left is
    // short enough to convert without overflow, and anything longer is out
    // of range anyway.
    qsizetype firstDigit = 0;
    // Stops before the last digit, so "000" becomes "0" and is refused as out of range instead of
    // turning into an empty text.
    while (firstDigit < number.size() - 1 && number.at(firstDigit) == QLatin1Char('0'))
        ++firstDigit;
    const QString significant = number.mid(firstDigit);
    // "004" is cut to "4" and gives 4; "123" keeps three digits and becomes 0, which the range
    // check refuses.
    const int port = significant.size() <= 2 ? significant.toInt() : 0;
    if (port < 1 || port > PortCount)
        return refuse(QStringLiteral("Port number %1 in \"%2\" is outside 1 to %3")
                          .arg(number, mapping, QString::number(PortCount)));
    // Trimming serves only this test; the device is stored with its spaces as given.
    if (device.trimmed().isEmpty())
        return refuse(QStringLiteral("No device given for port %1 in \"%2\"").arg(QString::number(port), mapping));

    setDevice(port, device);
    return true;
}

QString PortMap::defaultDevice(int port)
{
    if (port < 1 || port > PortCount)
        return QString();
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(port);
#elif defined(Q_OS_MACOS)
    return QStringLiteral("/dev/cu.serial%1").arg(port);
#elif defined(Q_OS_FREEBSD)
    return QStringLiteral("/dev/cuau%1").arg(port - 1);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}
