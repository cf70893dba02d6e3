/*
 * Recognises, takes apart and writes back the names of network serial lines. parse works from left
 * to right: the scheme, then the host in its bracketed or plain form, then the port, and the first
 * rule broken ends it with a reason. What it accepts can be turned back into a name by name(),
 * which puts the brackets of an IPv6 address back.
 */
#include "link/networkaddress.h"

#include <QHostAddress>

namespace {

const QString Rfc2217Scheme = QStringLiteral("rfc2217://");
const QString RawTcpScheme = QStringLiteral("tcp://");

// Host names as resolvers take them: letters, digits, '-', '.', '_'.
bool isHostNameCharacter(QChar c)
{
    // Compared with ASCII ranges rather than QChar::isLetter, which would also accept letters such
    // as ü.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c == QLatin1Char('_');
}

} // namespace

bool NetworkAddress::isNetworkName(const QString &device)
{
    return device.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || device.startsWith(RawTcpScheme, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &device, QString *error)
{
    // Every refusal goes through here, so the reason is stored only when the caller passed a place
    // for it.
    auto refuse = [&](const QString &why) -> std::optional<NetworkAddress> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    NetworkAddress address;
    QString scheme;
    if (device.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        address.kind = Kind::Rfc2217;
        scheme = Rfc2217Scheme;
    } else if (device.startsWith(RawTcpScheme, Qt::CaseInsensitive)) {
        address.kind = Kind::RawTcp;
        scheme = RawTcpScheme;
    } else {
        return refuse(QStringLiteral("%1 is no network line: write rfc2217://HOST:PORT or tcp://HOST:PORT").arg(device));
    }

    QString rest = device.mid(scheme.size());
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return refuse(QStringLiteral("%1 names no host: write %2HOST:PORT").arg(device, scheme));

    QString host;
    QString portText;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        // [::1]:4001
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(QStringLiteral("%1: the [ of an IPv6 address has no ]").arg(device));
        // For [::1]:4001 the ] is at index 4, so the host is the 3 characters ::1 and what follows
        // is :4001.
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return refuse(QStringLiteral("%1: expected :PORT after the address").arg(device));
            hasPort = true;
            portText = after.mid(1);
        }
        QHostAddress parsed;
        if (host.isEmpty() || !parsed.setAddress(host) || parsed.protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(QStringLiteral("%1: \"%2\" is no IPv6 address").arg(device, host));
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        // First and last colon differ when there is more than one, as in ::1:4001, where the port
        // could not be told from the address.
        if (colon >= 0 && rest.indexOf(QLatin1Char(':')) != colon)
            return refuse(QStringLiteral("%1: an IPv6 address goes in brackets: %2[ADDRESS]:PORT").arg(device, scheme));
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = rest.mid(colon + 1);
        }
        if (host.isEmpty())
            return refuse(QStringLiteral("%1 names no host: write %2HOST:PORT").arg(device, scheme));
        for (QChar c : std::as_const(host))
            if (!isHostNameCharacter(c))
                return refuse(QStringLiteral("%1: \"%2\" is no host name (letters, digits, '-' and '.' only)")
                                  .arg(device, host));
        if (host.size() > 253)
            return refuse(QStringLiteral("%1: the host name is longer than 253 characters").arg(device));
    }

    if (!hasPort || portText.isEmpty()) {
        // For "rig7:" the bare colon is cut off, so that the suggestion reads rig7:PORT and not
        // rig7::PORT.
        const QString hostPart = hasPort ? rest.left(rest.size() - 1) : rest;
        return refuse(QStringLiteral("%1 has no port: write %2%3:PORT").arg(device, scheme, hostPart));
    }
    // At most 10 digits reach toLongLong, which therefore cannot overflow; the range check below
    // then makes the cast to quint16 lossless.
    bool digitsOnly = portText.size() <= 10;
    for (QChar c : std::as_const(portText))
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qint64 port = digitsOnly ? portText.toLongLong() : -1;
    if (!digitsOnly)
        return refuse(QStringLiteral("%1: the port \"%2\" is no number").arg(device, portText));
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("%1: the port %2 is outside 1 to 65535").arg(device, portText));

    address.host = host;
    address.port = quint16(port);
    return address;
}

QString NetworkAddress::name() const
{
    return (kind == Kind::Rfc2217 ? Rfc2217Scheme : RawTcpScheme) + hostAndPort();
}

QString NetworkAddress::hostAndPort() const
{
    // Only an IPv6 address can hold a colon here, since parse refuses one in a host name.
    const bool ipv6 = host.contains(QLatin1Char(':'));
    return (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}
