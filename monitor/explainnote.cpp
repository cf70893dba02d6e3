#include "monitor/explainnote.h"

#include "core/catalogue.h"
#include "core/frame.h"
#include "core/responsecodes.h"

namespace {

using Kind = LineEvent::Kind;
using Phase = LineEvent::Phase;

// How much of a long block or field a note shows.
constexpr qsizetype MaxFieldBytes = 48;
constexpr qsizetype MaxFieldLines = 8;
constexpr qsizetype MaxControlNames = 16;

const char *const asciiControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

void appendHexPair(QByteArray &out, quint8 code)
{
    AppendHexPair(out, code);
}

// "<NAME>" for a control character, "<XX>" for a code beyond ASCII.
QByteArray codeName(quint8 code)
{
    QByteArray name("<");
    if (code < 32)
        name += asciiControlNames[code];
    else if (code == 0x7F)
        name += "DEL";
    else
        appendHexPair(name, code);
    name += '>';
    return name;
}

// The names that the handshake's characters have in this framing.
QByteArray handshakeName(char c, const FramingSettings &f)
{
    const struct {
        const QByteArray &character;
        const char *name;
    } roles[] = {
        {f.ENQ, "<ENQ>"}, {f.ACK, "<ACK>"}, {f.NAK, "<NAK>"}, {f.EOT, "<EOT>"},
        {f.CAN, "<CAN>"}, {f.DLE, "<DLE>"}, {f.STXChar, "<STX>"}, {f.ETXChar, "<ETX>"},
    };
    for (const auto &role : roles) {
        if (role.character.size() == 1 && role.character.at(0) == c)
            return role.name;
    }
    return codeName(quint8(c));
}

// A block made only of the handshake's characters, each possibly with CR.
bool isControlBlock(const QByteArray &block, const FramingSettings &f)
{
    if (block.isEmpty())
        return false;
    for (const char c : block) {
        const QByteArray one(1, c);
        if (one != f.ENQ && one != f.ACK && one != f.NAK && one != f.EOT && one != f.CAN && one != f.DLE
            && c != '\r')
            return false;
    }
    return true;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray controlNames(const QByteArray &block, const FramingSettings &f)
{
    QByteArray names;
    const qsizetype shown = qMin(block.size(), MaxControlNames);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0)
            names += ' ';
        names += handshakeName(block.at(i), f);
    }
    if (block.size() > shown)
        names += " ... " + number(block.size() - shown) + " more";
    return names;
}

// What a block of handshake characters means where it stands.
QByteArray controlMeaning(const LineEvent &event, const FramingSettings &f)
{
    const QByteArray CR(1, '\r');
    const QByteArray &b = event.bytes;
    auto is = [&](const QByteArray &c) { return b == c || b == c + CR; };
    const bool sent = event.kind == Kind::Sent;

    if (sent) {
        if (is(f.ENQ) && event.phase == Phase::Command && event.attempt > 0)
            return "attempt " + number(event.attempt) + " of " + number(event.retryMax);
        if (is(f.EOT) && event.phase == Phase::Command)
            return "end of the command";
        if (is(f.ACK) && event.phase == Phase::DataAck)
            return "send the data";
        if (is(f.ACK) && event.phase == Phase::DataCheck)
            return "frame taken";
        if (is(f.NAK) && event.phase == Phase::DataCheck)
            return "bad frame " + number(event.nakCount) + " of " + number(event.retryMax) + ": send it again";
        if (is(f.CAN) && event.phase == Phase::DataCheck)
            return number(event.nakCount) + " bad frames: given up";
        return {};
    }

    if (b == f.ACK + f.ENQ || b == f.ACK + CR + f.ENQ + CR)
        return "accepted, data follows";
    if (is(f.ACK))
        return event.phase == Phase::Command ? QByteArray("accepted") : QByteArray();
    if (is(f.NAK) && event.phase == Phase::Command) {
        if (event.attempt < event.retryMax)
            return "repeat " + number(event.attempt + 1) + " of " + number(event.retryMax);
        return "no repeat left: " + number(event.retryMax) + " attempts";
    }
    if (is(f.CAN))
        return "cancelled by the unit";
    if (is(f.ENQ))
        return "the unit has data to send";
    if (is(f.EOT))
        return "end of the unit's data";
    return {};
}

// The check range starts where the frame functions start it.
qsizetype checkStart(const FramingSettings &f)
{
    if (f.UseSTX == 1)
        return f.BCCStart == 1 ? 1 : f.STXChar.size() + 1;
    return 1;
}

// The frame's BCC in words, judged as CheckBCC judges it (without its
// failure box for a frame too short to hold the field).
QByteArray bccVerdict(const QByteArray &frame, const FramingSettings &f, qsizetype *fieldSize)
{
    *fieldSize = 0;
    if (f.BCCMode == 0)
        return "no BCC";
    if (f.BCCMode != 1 && f.BCCMode != 2)
        return "BCC mode " + number(f.BCCMode) + " unknown";

    qsizetype digits = 1;
    bool withCR = true;
    if (f.BCCMode == 2) {
        digits = 2;
        withCR = frame.endsWith('\r');
    }
    const qsizetype field = digits + (f.BCCMode == 2 && withCR ? 1 : 0);
    if (frame.size() < field || (f.BCCMode == 2 && frame.size() - (withCR ? 1 : 0) < 2))
        return "too short for its BCC";
    *fieldSize = field;

    const QByteArray body = frame.left(frame.size() - field);
    const quint8 check = CheckValue(body, checkStart(f), 0);
    QByteArray expected;
    QByteArray got;
    if (f.BCCMode == 1) {
        appendHexPair(expected, check);
        appendHexPair(got, quint8(frame.back()));
        if (expected == got)
            return "BCC " + expected + " good";
        return "BCC bad: expected " + expected + ", got " + got;
    }
    appendHexPair(expected, check);
    got = ReadableBytes(frame.mid(body.size(), 2), 2);
    if (got == expected && withCR)
        return "BCC " + expected + " good";
    if (!withCR)
        return "BCC bad: expected " + expected + " and CR, got " + got + " without CR";
    return "BCC bad: expected " + expected + ", got " + got;
}

struct CommandCode {
    QByteArray code;
    QByteArray meaning;
    ParameterSource source = ParameterSource::None;
};

// The catalogue's command that the text begins with: the longest code that fits.
CommandCode commandCode(const QByteArray &text)
{
    CommandCode found;
    for (const CatalogueEntry &entry : Catalogue()) {
        const QByteArray code(entry.code);
        if (code.isEmpty() || !text.startsWith(code) || code.size() <= found.code.size())
            continue;
        found.code = code;
        found.meaning = CommandName(entry.text);
        found.source = entry.source;
    }
    return found;
}

QByteArray quoted(const QByteArray &bytes)
{
    return '"' + ReadableBytes(bytes, MaxFieldBytes) + '"';
}

// The data of a frame, field by field.
QList<QByteArray> fieldLines(const QByteArray &data, const QByteArray &separator, const char *what)
{
    QList<QByteArray> lines;
    if (data.isEmpty())
        return lines;
    const QList<QByteArray> fields = separator.isEmpty() ? QList<QByteArray>{data} : data.split(separator.at(0));
    if (fields.size() == 1) {
        lines << QByteArray(what) + ' ' + quoted(data) + " (" + number(data.size()) + ")";
        return lines;
    }
    const qsizetype shown = qMin(fields.size(), MaxFieldLines);
    for (qsizetype i = 0; i < shown; ++i) {
        lines << QByteArray(what) + ' ' + number(i + 1) + " of " + number(fields.size()) + ": "
                     + quoted(fields.at(i)) + " (" + number(fields.at(i).size()) + ")";
    }
    if (fields.size() > shown)
        lines << "... " + number(fields.size() - shown) + " more fields";
    return lines;
}

QList<QByteArray> explainFrame(const LineEvent &event, const FramingSettings &f)
{
    const QByteArray &block = event.bytes;
    const bool sent = event.kind == Kind::Sent;
    QByteArray head;
    QByteArray text = block;
    if (f.UseSTX == 1) {
        if (!block.startsWith(f.STXChar))
            return {"not a frame: it does not begin with <STX> (" + number(block.size()) + " bytes)"};
        head = "<STX> ";
        text = block.mid(f.STXChar.size());
    }

    qsizetype bccSize = 0;
    const QByteArray bcc = bccVerdict(block, f, &bccSize);
    if (bccSize == 0 && (f.BCCMode == 1 || f.BCCMode == 2))
        return {head + bcc + " (" + number(block.size()) + " bytes)"};
    text.chop(qMin(bccSize, text.size()));

    QByteArray tail;
    if (f.ETXMode == 1 || f.ETXMode == 2) {
        const QByteArray etx = f.ETXMode == 1 ? f.ETXChar : QByteArray("\r\n");
        if (!etx.isEmpty() && text.endsWith(etx)) {
            text.chop(etx.size());
            tail = f.ETXMode == 1 ? "<ETX> " : "<CR> <LF> ";
        } else {
            tail = f.ETXMode == 1 ? "no <ETX>, " : "no <CR> <LF>, ";
        }
    }
    tail += bcc;

    QList<QByteArray> data;
    if (sent) {
        const CommandCode command = commandCode(text);
        if (text.isEmpty()) {
            head += "no command code";
        } else if (command.code.isEmpty()) {
            head += quoted(text) + " no command of the catalogue";
        } else {
            head += '"' + command.code + "\" " + command.meaning;
            data = fieldLines(text.mid(command.code.size()),
                              command.source == ParameterSource::WriteDataBox ? f.DataSeparator : QByteArray(),
                              command.source == ParameterSource::ParameterBox ? "parameter" : "data");
        }
    } else {
        const QByteArray code = text.left(2);
        const QString meaning = ResponseCodeText(code);
        if (code.isEmpty())
            head += "no response code";
        else if (meaning.isNull())
            head += quoted(code) + " unknown response code";
        else
            head += '"' + code + "\" " + meaning.toLatin1();
        data = fieldLines(text.mid(code.size()), f.DataSeparator, "data");
    }

    if (data.isEmpty())
        return {head + ' ' + tail};
    return QList<QByteArray>{head} + data + QList<QByteArray>{tail};
}

QList<QByteArray> explainVerdict(const LineEvent &event)
{
    switch (event.outcome) {
    case LineEvent::Outcome::NoAnswer:
        return {"no answer in " + number(event.waitedMs) + " ms"};
    case LineEvent::Outcome::Finished: {
        // The message line, on one line.
        QByteArray line = event.text.toLatin1();
        line.replace("\r\n", " ");
        line.replace('\r', ' ');
        line.replace('\n', ' ');
        return {"message line: " + line};
    }
    case LineEvent::Outcome::BccError: // the frame's own note already says what is wrong
    case LineEvent::Outcome::None:
        break;
    }
    return {};
}

} // namespace

QByteArray ReadableBytes(const QByteArray &bytes, qsizetype maxBytes)
{
    QByteArray out;
    const qsizetype shown = qMin(bytes.size(), maxBytes);
    out.reserve(shown + 8);
    for (qsizetype i = 0; i < shown; ++i) {
        const quint8 code = quint8(bytes.at(i));
        if (code >= 0x20 && code < 0x7F)
            out.append(char(code));
        else
            out.append(codeName(code));
    }
    if (bytes.size() > shown)
        out.append("...");
    return out;
}

QList<QByteArray> ExplainLineEvent(const LineEvent &event, const FramingSettings &framing)
{
    if (event.kind == Kind::Verdict)
        return explainVerdict(event);
    const QByteArray &block = event.bytes;
    if (block.isEmpty())
        return {"empty block"};
    if (isControlBlock(block, framing)) {
        const QByteArray meaning = controlMeaning(event, framing);
        QByteArray line = controlNames(block, framing);
        if (!meaning.isEmpty())
            line += ' ' + meaning;
        return {line};
    }
    return explainFrame(event, framing);
}
