#pragma once

// A serial line on the network, named as a device: rfc2217://HOST:PORT (telnet
// with the COM-PORT-OPTION, which also carries the line settings) or
// tcp://HOST:PORT (a raw socket, where the line settings are the server's).
// The same name goes wherever a device is named: --port N=..., the device
// chooser, a sequence file's device:.

#include <QString>

#include <optional>

struct NetworkAddress {
    enum class Kind { Rfc2217, RawTcp };

    Kind kind = Kind::Rfc2217;
    QString host;      // a name or an address; an IPv6 address without its brackets
    quint16 port = 0;  // 1 to 65535

    // True for every name that starts with one of the two schemes (of either
    // case), well formed or not: such a name is never a path.
    static bool isNetworkName(const QString &device);
    // Takes the name apart. A name that is not well formed gives nothing, with
    // the reason in *error: "rfc2217://rig7 has no port: write rfc2217://rig7:PORT".
    static std::optional<NetworkAddress> parse(const QString &device, QString *error = nullptr);

    // "rfc2217://rig7:4001", as the tool writes it back.
    QString name() const;
    // "rig7:4001", as the causes of a failure name the server.
    QString hostAndPort() const;
};
