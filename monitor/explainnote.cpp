/*
 * Explains a line event in a few short lines of text. ExplainLineEvent chooses the path: a verdict
 * is explained by its outcome, a block of handshake characters by names and meaning, and other
 * non-empty blocks are parsed as a frame. A frame's note is built as a head with the code, the
 * data lines, and a tail with the end mark and the block check. Bytes quoted from the line go
 * through ReadableBytes, so control characters cannot break a note. Nothing is kept between calls.
 */
#include "monitor/explainnote.h"

#include "core/catalogue.h"
#include "core/frame.h"
#include "core/frameparser.h"
#include "core/messagetexts.h"
#include "core/responsecodes.h"
#include "monitor/controlnames.h"

namespace {

using Kind = LineEvent::Kind;
using Phase = LineEvent::Phase;

// How much of a long block or field a note shows.
constexpr qsizetype MaxFieldBytes = 48;
// Ten fields give eight lines and then "... 2 more fields".
constexpr qsizetype MaxFieldLines = 8;
// Twenty characters give sixteen names and then " ... 4 more".
constexpr qsizetype MaxControlNames = 16;

void appendHexPair(QByteArray &out, quint8 code)
{
    AppendHexPair(out, code);
}

// "<NAME>" for a control character, "<XX>" for a code beyond ASCII.
QByteArray codeName(quint8 code)
{
    // 0x05 gives "<ENQ>", 0x85 gives "<85>".
    QByteArray name("<");
    if (const char *control = ControlCharacterName(code))
        name += control;
    else
        appendHexPair(name, code);
    name += '>';
    return name;
}

// The names that the handshake's characters have in this framing.
QByteArray handshakeName(char c, const FramingSettings &f)
{
    // The settings come before the ASCII names: if ACK is set to code 0x06 or to any other code,
    // that code shows as "<ACK>". Where two roles share a character, the earlier one in this list
    // names it.
    const struct {
        const QByteArray &character;
        const char *name;
    } roles[] = {
        {f.ENQ, "<ENQ>"}, {f.ACK, "<ACK>"}, {f.NAK, "<NAK>"}, {f.EOT, "<EOT>"},
        {f.CAN, "<CAN>"}, {f.DLE, "<DLE>"}, {f.STXChar, "<STX>"}, {f.ETXChar, "<ETX>"},
    };
    for (const auto &role : roles) {
        // The size test also guards at(0) against an empty setting. A CR that has no role falls
        // through to its ASCII name, "<CR>".
        if (role.character.size() == 1 && role.character.at(0) == c)
            return role.name;
    }
    return codeName(quint8(c));
}

// A block made only of the handshake's characters, each possibly with CR.
bool isControlBlock(const QByteArray &block, const FramingSettings &f)
{
    // The loop below would find nothing to object to in an empty block and accept it.
    if (block.isEmpty())
        return false;
    for (const char c : block) {
        const QByteArray one(1, c);
        // STX and ETX are left out on purpose of the test: a block holding one of them goes on to
        // the frame parser, unless the settings give that character a role listed here. A setting
        // that is empty or longer than one byte matches nothing.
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
    // The whole block is classified once; direction and phase then choose the words. A sent ACK is
    // "send the data" in DataAck but "frame taken" in DataCheck. An empty result leaves the block
    // with its names alone.
    const ControlAnswer answer = ClassifyControl(event.bytes, f);
    auto is = [answer](ControlAnswer which) { return answer == which; };
    const bool sent = event.kind == Kind::Sent;

    if (sent) {
        if (is(ControlAnswer::ENQ) && event.phase == Phase::Command && event.attempt > 0)
            return "attempt " + number(event.attempt) + " of " + number(event.retryMax);
        if (is(ControlAnswer::EOT) && event.phase == Phase::Command)
            return "end of the command";
        if (is(ControlAnswer::ACK) && event.phase == Phase::DataAck)
            return "send the data";
        if (is(ControlAnswer::ACK) && event.phase == Phase::DataCheck)
            return "frame taken";
        if (is(ControlAnswer::NAK) && event.phase == Phase::DataCheck)
            return "bad frame " + number(event.nakCount) + " of " + number(event.retryMax) + ": send it again";
        if (is(ControlAnswer::CAN) && event.phase == Phase::DataCheck)
            return number(event.nakCount) + " bad frames: given up";
        return {};
    }

    if (is(ControlAnswer::ACKENQ))
        return "accepted, data follows";
    if (is(ControlAnswer::ACK))
        return event.phase == Phase::Command ? QByteArray("accepted") : QByteArray();
    if (is(ControlAnswer::NAK) && event.phase == Phase::Command) {
        // attempt is the one just refused: 1 of 3 gives "repeat 2 of 3", while 3 of 3 has no
        // repeat left.
        if (event.attempt < event.retryMax)
            return "repeat " + number(event.attempt + 1) + " of " + number(event.retryMax);
        return "no repeat left: " + number(event.retryMax) + " attempts";
    }
    if (is(ControlAnswer::CAN))
        return "cancelled by the unit";
    if (is(ControlAnswer::ENQ))
        return "the unit has data to send";
    if (is(ControlAnswer::EOT))
        return "end of the unit's data";
    return {};
}

// The frame's block check in words.
QByteArray bccVerdict(const FrameCheck &bcc)
{
    // The mode is settled before the other members are looked at, so a frame without a check is
    // not called too short for one.
    if (bcc.mode == 0)
        return "no BCC";
    if (bcc.mode != 1 && bcc.mode != 2)
        return "BCC mode " + number(bcc.mode) + " unknown";
    // Must stay ahead of the comparison texts: got.at(0) below needs at least one received byte.
    if (!bcc.fits)
        return "too short for its BCC";

    QByteArray expected;
    appendHexPair(expected, bcc.expected);
    if (bcc.good)
        return "BCC " + expected + " good";
    // Mode 1 carries the check as one raw byte, which needs hex digits to be shown. In mode 2 the
    // received bytes are shown as characters, two at most before "...".
    if (bcc.mode == 1) {
        QByteArray got;
        appendHexPair(got, quint8(bcc.got.at(0)));
        return "BCC bad: expected " + expected + ", got " + got;
    }
    const QByteArray got = ReadableBytes(bcc.got, 2);
    // The missing CR is named because the two characters may match: "expected 31, got 31" alone
    // would explain nothing.
    if (!bcc.endsWithCR)
        return "BCC bad: expected " + expected + " and CR, got " + got + " without CR";
    return "BCC bad: expected " + expected + ", got " + got;
}

// An empty code means that no catalogue entry fitted; source tells how the text after the code is
// to be read.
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
        // Only a strictly longer code replaces the one found, so the catalogue's order does not
        // matter between a short code and its extension. With "R" and "RD" listed, "RD1" gives
        // "RD" either way. Of two equal codes the first stays, and an empty code, which would fit
        // any text, is passed over.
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
    // No lines tells explainFrame to put head and tail on one line.
    if (data.isEmpty())
        return lines;
    // Only the separator's first character splits. Without a separator the data stays one field.
    const QList<QByteArray> fields = separator.isEmpty() ? QList<QByteArray>{data} : data.split(separator.at(0));
    if (fields.size() == 1) {
        lines << QByteArray(what) + ' ' + quoted(data) + " (" + number(data.size()) + ")";
        return lines;
    }
    const qsizetype shown = qMin(fields.size(), MaxFieldLines);
    for (qsizetype i = 0; i < shown; ++i) {
        // "12;;34" split at ";" gives three fields, the second shown as "data 2 of 3: "" (0)". The
        // number in brackets is the field's full length, even where the quoted text was cut.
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
    const ParsedFrame frame = ParseFrame(block, f);
    QByteArray head;
    if (f.UseSTX == 1) {
        if (!frame.beginsWithSTX)
            return {"not a frame: it does not begin with <STX> (" + number(block.size()) + " bytes)"};
        head = "<STX> ";
    }

    const QByteArray bcc = bccVerdict(frame.bcc);
    // The note ends here, before code and data are interpreted.
    if (!frame.bcc.fits)
        return {head + bcc + " (" + number(block.size()) + " bytes)"};

    // An end that is neither Found nor Missing adds no words, and the tail is the block check
    // alone.
    QByteArray tail;
    if (frame.end == ParsedFrame::End::Found)
        tail = f.ETXMode == 1 ? "<ETX> " : "<CR> <LF> ";
    else if (frame.end == ParsedFrame::End::Missing)
        tail = f.ETXMode == 1 ? "no <ETX>, " : "no <CR> <LF>, ";
    tail += bcc;
    // Joins what the parser split, because a command's code is as long as its catalogue entry,
    // whatever length the parser took for the code.
    const QByteArray text = frame.code + frame.data;

    QList<QByteArray> data;
    if (sent) {
        const CommandCode command = commandCode(text);
        if (text.isEmpty()) {
            head += "no command code";
        } else if (command.code.isEmpty()) {
            head += quoted(text) + " no command of the catalogue";
        } else {
            head += '"' + command.code + "\" " + command.meaning;
            // Only a command fed from the write data box is split into fields; for the others a
            // separator character is shown as part of the text. An unknown command has no data
            // lines, since its whole text is already in the head.
            data = fieldLines(text.mid(command.code.size()),
                              command.source == ParameterSource::WriteDataBox ? f.DataSeparator : QByteArray(),
                              command.source == ParameterSource::ParameterBox ? "parameter" : "data");
        }
    } else {
        const QByteArray &code = frame.code;
        // A null text, not an empty one, marks an unknown code. The data is listed in either case.
        const QString meaning = ResponseCodeText(code);
        if (code.isEmpty())
            head += "no response code";
        else if (meaning.isNull())
            head += quoted(code) + " unknown response code";
        else
            head += '"' + code + "\" " + meaning.toLatin1();
        data = fieldLines(frame.data, f.DataSeparator, "data");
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
        // The unit's own blocks change no outcome: what the host did with
        // them, instead of the message line once more.
        using Step = ExchangeResult::Step;
        // The steps that the unit began return their own text; None, Command and DataFrame go on
        // to the message line.
        switch (event.result.step) {
        case Step::UnitEnq:
            return {"<ACK> sent: the unit may send its data"};
        case Step::UnitEot:
            if (event.result.eotTaken)
                return {"the unit's data is complete: its <EOT> answered with <ACK>"};
            return {"<EOT> without the announced data: answered with <NAK>"};
        case Step::UnitNak:
            return {"the unit's <NAK> taken, not answered"};
        case Step::UnitCan:
            return {"the unit's <CAN> taken, not answered"};
        case Step::UnitAck:
            return {"the unit's <ACK> taken, not answered"};
        case Step::UnitEmpty:
            // With no note and no line of its own, such a verdict gets the bare message line from
            // RecordOfEvent, without the "message line: " in front.
            return {};
        case Step::None:
        case Step::Command:
        case Step::DataFrame:
            break;
        }
        QByteArray line = MessageTexts::messageLine(event.result).toLatin1();
        if (line.isEmpty())
            return {}; // the step left the message line alone
        // The message line, on one line.
        line.replace("\r\n", " ");
        // The pair had to go first: replacing single characters before it would turn each CR LF
        // into two blanks.
        line.replace('\r', ' ');
        line.replace('\n', ' ');
        return {"message line: " + line};
    }
    case LineEvent::Outcome::BccError: // the frame's own note already says what is wrong
    case LineEvent::Outcome::PortLost: // its line on the monitor says it
    case LineEvent::Outcome::None:
        break;
    }
    return {};
}

} // namespace

// The bytes 41 05 80 give "A<ENQ><80>". The limit counts bytes taken, not characters written, so
// the text can be several times longer than maxBytes.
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
    // Tested before the control check, which refuses an empty block and would send it to the frame
    // parser.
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
