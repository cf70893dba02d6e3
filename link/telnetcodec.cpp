/*
 * Turns the bytes of a telnet connection into plain serial characters and back, and builds the
 * COM-PORT-OPTION commands that set the far line. Server bytes run through the state machine in
 * decode, which passes option verbs to negotiate and finished subnegotiations to
 * subnegotiationEnded. Nothing is sent from here: answers gather in the reply of Decoded and
 * findings in its news, for the caller to act on. Parser and option states are kept between calls,
 * so blocks must be decoded in the order they arrived. A protocol breach goes to fail, after which
 * decoding stops.
 */
#include "link/telnetcodec.h"

using namespace Telnet;

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char NUL = '\0';

// Frames one COM-PORT-OPTION command. A value byte equal to IAC is doubled, since a single one
// would be read as the start of a telnet command: the value 00 00 FF FF travels as 00 00 FF FF FF
// FF. The reserve covers the worst case, with each value byte doubled plus the six framing bytes.
QByteArray subnegotiation(quint8 comPortCommand, const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size() * 2 + 6);
    out.append(char(IAC)).append(char(SB)).append(char(ComPortOption)).append(char(comPortCommand));
    for (char c : value) {
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
    }
    out.append(char(IAC)).append(char(SE));
    return out;
}

// Only the digits are put in upper case, so the prefix keeps its small x: 10 gives 0x0A.
QString hexByte(quint8 byte)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString verbName(quint8 verb)
{
    switch (verb) {
    case DO: return QStringLiteral("DO");
    case DONT: return QStringLiteral("DONT");
    case WILL: return QStringLiteral("WILL");
    case WONT: return QStringLiteral("WONT");
    default: return hexByte(verb);
    }
}

} // namespace

QByteArray TelnetCodec::command(quint8 verb, quint8 option)
{
    QByteArray out;
    out.append(char(IAC)).append(char(verb)).append(char(option));
    return out;
}

bool TelnetCodec::wantedLocally(quint8 option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPortOption;
}

// COM-PORT-OPTION is missing here on purpose of the protocol's roles: this side offers it with
// WILL, and a server that offers it itself is declined.
bool TelnetCodec::wantedRemotely(quint8 option)
{
    return option == Binary || option == SuppressGoAhead;
}

// Asks only for options still in state No, so a second call does not repeat a request that is
// pending or agreed. WantYes must be recorded with the request: it is how negotiateSide tells the
// server's answer from a request of its own, which would need a reply.
QByteArray TelnetCodec::opening()
{
    QByteArray out;
    for (quint8 option : {Binary, SuppressGoAhead, ComPortOption}) {
        if (m_local.state[option] == OptionState::No) {
            m_local.state[option] = OptionState::WantYes;
            out += command(WILL, option);
        }
    }
    for (quint8 option : {Binary, SuppressGoAhead}) {
        if (m_remote.state[option] == OptionState::No) {
            m_remote.state[option] = OptionState::WantYes;
            out += command(DO, option);
        }
    }
    return out;
}

// A sequence may be cut anywhere between two blocks, because m_state, m_verb, m_afterCr and
// m_subnegotiation carry over to the next call. On a failure the loop ends at once, but what was
// decoded before it is still returned. One input byte yields at most one data byte, so the reserve
// is enough.
TelnetCodec::Decoded TelnetCodec::decode(const QByteArray &fromServer)
{
    Decoded out;
    if (failed())
        return out;
    out.data.reserve(fromServer.size());
    for (qsizetype i = 0; i < fromServer.size() && !failed(); ++i) {
        const quint8 byte = quint8(fromServer.at(i));
        switch (m_state) {
        case State::Data:
            if (byte == IAC) {
                m_state = State::Iac;
                break;
            }
            // The NVT's CR NUL is a CR alone; in BINARY a NUL is a character.
            if (m_remote.state[Binary] != OptionState::Yes && m_afterCr && byte == quint8(NUL)) {
                // Clearing the flag makes a CR swallow one NUL only: CR NUL NUL gives CR NUL.
                m_afterCr = false;
                break;
            }
            // Kept in a member so that a CR ending one block still joins a NUL that starts the
            // next.
            m_afterCr = byte == quint8(CR);
            out.data.append(char(byte));
            break;
        case State::Iac:
            // Back to Data first: a two-byte command is complete here, and only the branches that
            // expect more bytes set another state.
            m_state = State::Data;
            if (byte == IAC) {
                m_afterCr = false;
                out.data.append(char(IAC));
            } else if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
                m_verb = byte;
                m_state = State::Negotiate;
            } else if (byte == SB) {
                m_subnegotiation.clear();
                m_state = State::Subnegotiation;
            } else if (byte >= NOP && byte <= GA) {
                // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA: nothing for a serial line.
            } else if (byte == SE) {
                fail(QStringLiteral("the server ended a telnet subnegotiation that it had not begun"));
            } else {
                fail(QStringLiteral("the server sent IAC %1, which is no telnet command").arg(hexByte(byte)));
            }
            break;
        case State::Negotiate:
            m_state = State::Data;
            negotiate(m_verb, byte, out);
            break;
        case State::Subnegotiation:
            if (byte == IAC) {
                m_state = State::SubnegotiationIac;
                break;
            }
            // Tested before the append, so the buffer never outgrows the limit however long the
            // server withholds the closing IAC SE.
            if (m_subnegotiation.size() >= MaxSubnegotiationBytes) {
                fail(QStringLiteral("the server sent a telnet subnegotiation longer than %1 bytes")
                         .arg(MaxSubnegotiationBytes));
                break;
            }
            m_subnegotiation.append(char(byte));
            break;
        case State::SubnegotiationIac:
            if (byte == IAC) {
                m_state = State::Subnegotiation;
                // A doubled IAC counts as the one byte it stands for, under the same limit as a
                // plain byte.
                if (m_subnegotiation.size() >= MaxSubnegotiationBytes) {
                    fail(QStringLiteral("the server sent a telnet subnegotiation longer than %1 bytes")
                             .arg(MaxSubnegotiationBytes));
                    break;
                }
                m_subnegotiation.append(char(IAC));
            } else if (byte == SE) {
                m_state = State::Data;
                subnegotiationEnded(out);
            } else {
                fail(QStringLiteral("the server broke off a telnet subnegotiation with IAC %1").arg(hexByte(byte)));
            }
            break;
        }
    }
    return out;
}

// Counts before it compares, so exactly MaxNegotiations verbs are handled and the next one fails;
// this ends an endless exchange of requests. DO and DONT concern options on our side, WILL and
// WONT those on the server's side.
void TelnetCodec::negotiate(quint8 verb, quint8 option, Decoded &out)
{
    if (++m_negotiations > MaxNegotiations) {
        fail(QStringLiteral("the server keeps negotiating telnet options (more than %1 times)").arg(MaxNegotiations));
        return;
    }
    const QString sent = verbName(verb) + QLatin1Char(' ') + optionName(option);
    if (verb == DO || verb == DONT)
        negotiateSide(m_local, verb == DO, option, sent, out);
    else
        negotiateSide(m_remote, verb == WILL, option, sent, out);
}

// One set of rules serves both directions; the side supplies its own accept and decline verbs.
// After our WILL BINARY the state is WantYes, so the server's DO BINARY moves it to Yes without a
// reply, and a repeated DO changes nothing. Replying only when a state changes keeps the two ends
// from answering each other forever.
void TelnetCodec::negotiateSide(OptionSide &side, bool asked, quint8 option, const QString &sent, Decoded &out)
{
    OptionState &state = side.state[option];
    if (asked) {
        if (!side.wanted(option)) {
            // An unwanted option is declined once; repeats of the request stay unanswered.
            if (!side.refused[option]) {
                side.refused[option] = true;
                out.reply += command(side.decline, option);
            }
        } else if (state != OptionState::Yes) {
            // Asked of us: we agree; our own request answered: nothing more to say.
            if (state == OptionState::No)
                out.reply += command(side.accept, option);
            state = OptionState::Yes;
            out.news.append({ComPortNews::Kind::OptionAccepted, option, QString()});
        }
    } else if (state != OptionState::No) {
        // A refusal of what was asked needs no answer; a withdrawal does.
        if (state == OptionState::Yes)
            out.reply += command(side.decline, option);
        state = OptionState::No;
        out.news.append({ComPortNews::Kind::OptionRefused, option, sent});
    }
}

// The first byte names the option and is cut off before the rest is handed on. Only an empty
// subnegotiation is a failure; one for another option is dropped.
void TelnetCodec::subnegotiationEnded(Decoded &out)
{
    if (m_subnegotiation.isEmpty()) {
        fail(QStringLiteral("the server sent an empty telnet subnegotiation"));
        return;
    }
    // Other options' subnegotiations say nothing to a serial line.
    if (quint8(m_subnegotiation.at(0)) != ComPortOption)
        return;
    comPortAnswer(m_subnegotiation.mid(1), out);
}

// The server's answers carry the client's command code plus ServerOffset, which is why the cases
// add it. Answers are only reported as news, not compared with what was requested.
void TelnetCodec::comPortAnswer(const QByteArray &payload, Decoded &out)
{
    if (payload.isEmpty()) {
        fail(QStringLiteral("the server sent a COM-PORT-OPTION subnegotiation without a command"));
        return;
    }
    const quint8 code = quint8(payload.at(0));
    const QByteArray value = payload.mid(1);
    // An answer of the wrong length fails the whole codec, so the value bytes are indexed only
    // after this check has passed.
    auto needs = [&](qsizetype size, const char *name) {
        if (value.size() == size)
            return true;
        fail(QStringLiteral("the server's %1 answer has %2 value bytes, not %3")
                 .arg(QLatin1String(name), QString::number(value.size()), QString::number(size)));
        return false;
    };
    auto one = [&](ComPortNews::Kind kind, const char *name) {
        if (needs(1, name))
            out.news.append({kind, quint8(value.at(0)), QString()});
    };

    switch (code) {
    case ComPort::Signature:
        // The server asks who the client is.
        if (value.isEmpty())
            out.reply += subnegotiation(ComPort::Signature, QByteArrayLiteral("cardtool"));
        return;
    case ComPort::ServerOffset + ComPort::Signature:
        out.news.append({ComPortNews::Kind::Signature, 0, QString::fromLatin1(value)});
        return;
    case ComPort::ServerOffset + ComPort::SetBaudRate:
        if (needs(4, "SET-BAUDRATE")) {
            // Most significant byte first: 00 00 25 80 is 9600. The cast to quint8 must come
            // before the widening, since where char is signed the 80 would spread ones over the
            // upper bytes.
            const quint32 baud = (quint32(quint8(value.at(0))) << 24) | (quint32(quint8(value.at(1))) << 16)
                               | (quint32(quint8(value.at(2))) << 8) | quint32(quint8(value.at(3)));
            out.news.append({ComPortNews::Kind::BaudRate, baud, QString()});
        }
        return;
    case ComPort::ServerOffset + ComPort::SetDataSize:
        one(ComPortNews::Kind::DataSize, "SET-DATASIZE");
        return;
    case ComPort::ServerOffset + ComPort::SetParity:
        one(ComPortNews::Kind::Parity, "SET-PARITY");
        return;
    case ComPort::ServerOffset + ComPort::SetStopSize:
        one(ComPortNews::Kind::StopSize, "SET-STOPSIZE");
        return;
    case ComPort::ServerOffset + ComPort::SetControl:
        one(ComPortNews::Kind::Control, "SET-CONTROL");
        return;
    case ComPort::ServerOffset + ComPort::NotifyLineState:
        one(ComPortNews::Kind::LineState, "NOTIFY-LINESTATE");
        return;
    case ComPort::ServerOffset + ComPort::NotifyModemState:
        one(ComPortNews::Kind::ModemState, "NOTIFY-MODEMSTATE");
        return;
    default:
        // Flow control, masks, purges and the client's own commands echoed:
        // nothing the line waits for.
        return;
    }
}

// The first reason is kept, as later ones may merely follow from it. The half-read subnegotiation
// is discarded.
void TelnetCodec::fail(const QString &why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    m_state = State::Data;
    m_subnegotiation.clear();
    m_subnegotiation.squeeze();
}

// IAC is doubled in either mode. Until the server has agreed to BINARY, a CR not followed by LF
// gets a NUL: "A CR B" becomes A CR NUL B, while CR LF passes unchanged. A CR at the end of the
// block also gets its NUL, as the next block is not known here.
QByteArray TelnetCodec::encodeData(const QByteArray &data) const
{
    const bool localBinary = m_local.state[Binary] == OptionState::Yes;
    QByteArray out;
    out.reserve(data.size() + data.size() / 8 + 2);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
        else if (!localBinary && c == CR && (i + 1 >= data.size() || data.at(i + 1) != LF))
            out.append(NUL);
    }
    return out;
}

// Four separate commands, each answered by the server on its own. The rate goes out most
// significant byte first, 115200 as 00 01 C2 00, and the data bits as their plain number.
QByteArray TelnetCodec::setLineCommands(const LineSettings &line)
{
    const quint32 baud = quint32(line.baudRate);
    QByteArray baudBytes;
    baudBytes.append(char(baud >> 24)).append(char(baud >> 16)).append(char(baud >> 8)).append(char(baud));
    return subnegotiation(ComPort::SetBaudRate, baudBytes)
         + subnegotiation(ComPort::SetDataSize, QByteArray(1, char(line.dataBits)))
         + subnegotiation(ComPort::SetParity, QByteArray(1, char(parityCode(line.parity))))
         + subnegotiation(ComPort::SetStopSize, QByteArray(1, char(stopSizeCode(line.stopBits))));
}

QByteArray TelnetCodec::setControlCommand(quint8 value)
{
    return subnegotiation(ComPort::SetControl, QByteArray(1, char(value)));
}

// The reverse of parityCode. Codes outside 1 to 5, 0 included, give no value, so the caller must
// check before using it.
std::optional<char> TelnetCodec::parityOf(quint32 code)
{
    switch (code) {
    case 1: return 'n';
    case 2: return 'o';
    case 3: return 'e';
    case 4: return 'm';
    case 5: return 's';
    default: return std::nullopt;
    }
}

// The codes do not follow the size: 2 is two stop bits and 3 is one and a half. Keep in step with
// stopSizeCode.
std::optional<LineSettings::StopBits> TelnetCodec::stopBitsOf(quint32 code)
{
    switch (code) {
    case 1: return LineSettings::OneStop;
    case 2: return LineSettings::TwoStop;
    case 3: return LineSettings::OneAndHalfStop;
    default: return std::nullopt;
    }
}

// A letter not listed goes out as 1, the code for no parity.
quint8 TelnetCodec::parityCode(char parity)
{
    switch (parity) {
    case 'o': return 2;
    case 'e': return 3;
    case 'm': return 4;
    case 's': return 5;
    default: return 1;
    }
}

quint8 TelnetCodec::stopSizeCode(LineSettings::StopBits stopBits)
{
    switch (stopBits) {
    case LineSettings::TwoStop: return 2;
    case LineSettings::OneAndHalfStop: return 3;
    default: return 1;
    }
}

// Used in messages; an option without a name here shows its decimal number, such as "option 24".
QString TelnetCodec::optionName(quint8 option)
{
    switch (option) {
    case Binary: return QStringLiteral("BINARY");
    case Echo: return QStringLiteral("ECHO");
    case SuppressGoAhead: return QStringLiteral("SUPPRESS-GO-AHEAD");
    case ComPortOption: return QStringLiteral("COM-PORT-OPTION");
    default: return QStringLiteral("option %1").arg(option);
    }
}
