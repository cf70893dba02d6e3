#pragma once

// The client's side of telnet with the COM-PORT-OPTION (RFC 2217) as a machine
// without a socket or a clock: it is given the bytes that came from the server
// and says what they hold (the line's characters, the server's answers to the
// COM-PORT commands, the line and modem state it reports) and what goes back
// at once (the answers to the server's negotiation). The caller reads and
// writes the socket and keeps the time.
//
// Negotiation: the client asks for BINARY and SUPPRESS-GO-AHEAD both ways and
// offers COM-PORT-OPTION (IAC WILL 44); the server accepts with IAC DO 44. An
// option is answered only when its state changes, and an option the client
// does not take is refused once, so two sides never talk in a loop.
//
// Data: IAC (0xFF) in the line's characters is doubled on the way out and
// taken as one character on the way in. Where the server does not send in
// BINARY, a NUL after CR is the telnet filler and dropped; where it does not
// take BINARY, a CR alone goes out as CR NUL.
//
// Bounds: a subnegotiation holds at most MaxSubnegotiationBytes; a server that
// negotiates more than MaxNegotiations times, breaks a subnegotiation or sends
// an IAC command that telnet does not have has failed, and the machine takes
// nothing more (failure() says what it did).

#include "core/linesettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace Telnet {
constexpr quint8 IAC = 255;
constexpr quint8 DONT = 254;
constexpr quint8 DO = 253;
constexpr quint8 WONT = 252;
constexpr quint8 WILL = 251;
constexpr quint8 SB = 250;
constexpr quint8 GA = 249;
constexpr quint8 NOP = 241;
constexpr quint8 SE = 240;

constexpr quint8 Binary = 0;
constexpr quint8 Echo = 1;
constexpr quint8 SuppressGoAhead = 3;
constexpr quint8 ComPortOption = 44;
} // namespace Telnet

// The COM-PORT-OPTION commands, client to server; the server answers each with
// the same command plus ServerOffset.
namespace ComPort {
constexpr quint8 Signature = 0;
constexpr quint8 SetBaudRate = 1;
constexpr quint8 SetDataSize = 2;
constexpr quint8 SetParity = 3;
constexpr quint8 SetStopSize = 4;
constexpr quint8 SetControl = 5;
constexpr quint8 NotifyLineState = 6;
constexpr quint8 NotifyModemState = 7;
constexpr quint8 ServerOffset = 100;

// SET-CONTROL values for the modem lines.
constexpr quint8 DtrOn = 8;
constexpr quint8 DtrOff = 9;
constexpr quint8 RtsOn = 11;
constexpr quint8 RtsOff = 12;
} // namespace ComPort

// One thing the server told, in the order it came.
struct ComPortNews {
    enum class Kind {
        OptionAccepted, // value: the option the server took (DO or WILL)
        OptionRefused,  // value: the option; refusal: what the server sent, "DONT COM-PORT-OPTION"
        BaudRate,       // value: the baud rate the server set
        DataSize,       // value: 5 to 8
        Parity,         // value: 1 none, 2 odd, 3 even, 4 mark, 5 space
        StopSize,       // value: 1 one, 2 two, 3 one and a half
        Control,        // value: the SET-CONTROL answer
        LineState,      // value: the NOTIFY-LINESTATE bits
        ModemState,     // value: the NOTIFY-MODEMSTATE bits
        Signature,      // text: the server's signature
    };
    Kind kind = Kind::OptionAccepted;
    quint32 value = 0;
    QString text;
};

class TelnetCodec {
public:
    static constexpr int MaxSubnegotiationBytes = 64;
    static constexpr int MaxNegotiations = 1000;

    // What some bytes from the server held.
    struct Decoded {
        QByteArray data;          // the line's characters
        QByteArray reply;         // to send to the server now
        QList<ComPortNews> news;
    };

    // What the client sends first: its requests for BINARY, SUPPRESS-GO-AHEAD
    // and COM-PORT-OPTION.
    QByteArray opening();
    Decoded decode(const QByteArray &fromServer);

    // The line's characters as they go on the wire.
    QByteArray encodeData(const QByteArray &data) const;
    // The four COM-PORT commands that set the line: baud rate, data size,
    // parity and stop size.
    static QByteArray setLineCommands(const LineSettings &line);
    static QByteArray setControlCommand(quint8 value);

    // After a failure the machine takes nothing more.
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    bool comPortAccepted() const { return m_local.state[Telnet::ComPortOption] == OptionState::Yes; }

    // The server's COM-PORT values as the line settings names them; nothing for
    // a value that has no name there.
    static std::optional<char> parityOf(quint32 code);
    static std::optional<LineSettings::StopBits> stopBitsOf(quint32 code);
    static quint8 parityCode(char parity);
    static quint8 stopSizeCode(LineSettings::StopBits stopBits);
    // "COM-PORT-OPTION", "BINARY", "option 31": for the texts that name an option.
    static QString optionName(quint8 option);

private:
    enum class OptionState : quint8 { No, WantYes, Yes };
    enum class State : quint8 { Data, Iac, Negotiate, Subnegotiation, SubnegotiationIac };

    // One direction of the options: ours (the server says DO or DONT, we
    // answer WILL or WONT) or the server's (it says WILL or WONT, we answer
    // DO or DONT). Both follow the same rules.
    struct OptionSide {
        quint8 accept;  // our word that takes an option: WILL for ours, DO for the server's
        quint8 decline; // WONT or DONT
        bool (*wanted)(quint8 option);
        std::array<OptionState, 256> state{};
        std::array<bool, 256> refused{}; // options already refused once
    };

    void negotiate(quint8 command, quint8 option, Decoded &out);
    // The server asked (DO, WILL) or declined (DONT, WONT) an option of the side.
    void negotiateSide(OptionSide &side, bool asked, quint8 option, const QString &sent, Decoded &out);
    void subnegotiationEnded(Decoded &out);
    void comPortAnswer(const QByteArray &payload, Decoded &out);
    void fail(const QString &why);
    static bool wantedLocally(quint8 option);
    static bool wantedRemotely(quint8 option);
    static QByteArray command(quint8 verb, quint8 option);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_subnegotiation;
    bool m_afterCr = false;
    int m_negotiations = 0;
    // Per option: our side (we WILL) and the server's side (it WILLs).
    OptionSide m_local{Telnet::WILL, Telnet::WONT, &TelnetCodec::wantedLocally};
    OptionSide m_remote{Telnet::DO, Telnet::DONT, &TelnetCodec::wantedRemotely};
    QString m_failure;
};
