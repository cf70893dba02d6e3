/*
 * Parses a trace line by matching it piece by piece against the exact form the writer gives it,
 * without building a JSON document. A cursor moves over the line and decodes the values straight
 * into the caller's record; the first thing that does not fit makes the parse return false, which
 * says only that the line is not in this form, not that it is bad JSON. The cross-check, switched
 * on by an environment variable, runs the general reader on the same line and ends the program
 * when the two disagree.
 */
#include "monitor/tracefastline.h"

#include "monitor/eventrecord.h"
#include "monitor/tracejson.h"

#include <QtGlobal>

#include <cstring>

namespace {

// The value of a hex digit, or -1.
struct HexTable {
    signed char value[256];
    // Filled at compile time; -1 goes in first, so whatever is not a digit keeps it.
    constexpr HexTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = char(i);
        for (int i = 0; i < 6; ++i) {
            value['a' + i] = char(10 + i);
            value['A' + i] = char(10 + i);
        }
    }
};
constexpr HexTable hexTable;

int hexValue(char c)
{
    // Through uchar, since a char of 0x80 or more may be negative and would index before the
    // table.
    return hexTable.value[uchar(c)];
}

class Cursor {
public:
    Cursor(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // Moves on only when the whole text matches, so that a caller can try one key after another at
    // the same place. N counts the closing zero, which is not compared.
    template <size_t N>
    bool literal(const char (&text)[N])
    {
        constexpr size_t length = N - 1;
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, text, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    bool atEnd() const { return m_p == m_end; }
    bool peek(char c) const { return m_p != m_end && *m_p == c; }

    // A whole number of ms as the writer writes it: digits, no leading zero.
    bool number(qint64 *value)
    {
        const char *start = m_p;
        qint64 n = 0;
        // Stops after 17 digits, which still fit in a qint64, so n cannot overflow before the
        // length is refused below.
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9' && m_p - start < 17)
            n = n * 10 + (*m_p++ - '0');
        const qsizetype digits = m_p - start;
        // "0" passes and "07" does not.
        if (digits == 0 || digits > 16 || (digits > 1 && *start == '0') || n > MaxTraceTimeMs)
            return false;
        // A fraction or an exponent is a number the writer never writes.
        if (m_p != m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            return false;
        *value = n;
        return true;
    }

    // hh:mm:ss.zzz, a valid time of day.
    bool clock(int *ms)
    {
        // The length is tested first, as the three separators are read at fixed places.
        if (m_end - m_p < 12 || m_p[2] != ':' || m_p[5] != ':' || m_p[8] != '.')
            return false;
        int fields[4] = {};
        const int starts[4] = {0, 3, 6, 9};
        const int widths[4] = {2, 2, 2, 3};
        for (int f = 0; f < 4; ++f) {
            for (int i = 0; i < widths[f]; ++i) {
                const char c = m_p[starts[f] + i];
                if (c < '0' || c > '9')
                    return false;
                fields[f] = fields[f] * 10 + (c - '0');
            }
        }
        if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
            return false;
        // 01:02:03.004 becomes ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
        m_p += 12;
        *ms = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000 + fields[3];
        return true;
    }

    // The hex digits up to the closing quote, decoded.
    bool hex(QByteArray *bytes)
    {
        // An odd number of digits is refused; none at all is a block without bytes.
        const char *close = static_cast<const char *>(std::memchr(m_p, '"', size_t(m_end - m_p)));
        if (!close || (close - m_p) % 2 != 0)
            return false;
        const qsizetype count = (close - m_p) / 2;
        bytes->resize(count);
        char *out = bytes->data();
        for (qsizetype i = 0; i < count; ++i) {
            const int high = hexValue(m_p[2 * i]);
            const int low = hexValue(m_p[2 * i + 1]);
            // -1 has its sign bit set, so the OR is negative when either digit is bad. An escape
            // inside the string ends here as well, since a backslash is no hex digit.
            if ((high | low) < 0)
                return false;
            out[i] = char((high << 4) | low);
        }
        m_p = close + 1;
        return true;
    }

    // A JSON string of Latin-1 text as the writer writes it, the opening
    // quote already taken: characters below 0x80 as they are or escaped, the
    // others as two bytes of UTF-8.
    bool text(QByteArray *out)
    {
        // Keeps the allocated buffer for the next line, where clear() would give it up.
        out->resize(0);
        for (;;) {
            const char *run = m_p;
            // Plain characters are taken as one run and appended together; only a quote, a
            // backslash, a control character or a byte from 0x80 up stops it.
            while (m_p != m_end && uchar(*m_p) >= 0x20 && uchar(*m_p) < 0x80 && *m_p != '"' && *m_p != '\\')
                ++m_p;
            out->append(run, m_p - run);
            if (m_p == m_end)
                return false;
            const uchar c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                if (!escape(out))
                    return false;
                continue;
            }
            // Latin-1 above 0x7F: C2 or C3 and one continuation byte.
            if ((c == 0xC2 || c == 0xC3) && m_end - m_p >= 2 && (uchar(m_p[1]) & 0xC0) == 0x80) {
                // C3 A9 gives (3 << 6) | 0x29 = 0xE9, the Latin-1 byte.
                out->append(char(((c & 0x03) << 6) | (uchar(m_p[1]) & 0x3F)));
                m_p += 2;
                continue;
            }
            return false; // a control character, or UTF-8 beyond Latin-1
        }
    }

private:
    // Entered with the cursor on the backslash.
    bool escape(QByteArray *out)
    {
        if (m_end - m_p < 2)
            return false;
        const char kind = m_p[1];
        m_p += 2;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            out->append(kind);
            return true;
        case 'b':
            out->append('\b');
            return true;
        case 'f':
            out->append('\f');
            return true;
        case 'n':
            out->append('\n');
            return true;
        case 'r':
            out->append('\r');
            return true;
        case 't':
            out->append('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        if (m_end - m_p < 4)
            return false;
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0)
                return false;
            code = (code << 4) | digit;
        }
        if (code > 0xFF)
            return false; // beyond Latin-1: the general reader says what becomes of it
        out->append(char(code));
        m_p += 4;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

// The line may end with its LF or without it. On false the record may be partly overwritten and
// must not be used.
bool ParseWrittenTraceLine(const char *begin, const char *end, TraceRecord *record)
{
    if (end != begin && end[-1] == '\n')
        --end;
    Cursor cursor(begin, end);
    if (!cursor.literal("{\"time\":") || !cursor.number(&record->timeMs))
        return false;
    // Every field is set anew, present in the line or not, because a caller may reuse one record
    // and would otherwise see values of an earlier line.
    record->clockMs = -1;
    if (cursor.literal(",\"clock\":\"")) {
        if (!cursor.clock(&record->clockMs) || !cursor.literal("\""))
            return false;
    }
    if (!cursor.literal(",\"direction\":\""))
        return false;
    if (cursor.literal("sent\""))
        record->direction = TraceRecord::Direction::Sent;
    else if (cursor.literal("received\""))
        record->direction = TraceRecord::Direction::Received;
    else if (cursor.literal("verdict\""))
        record->direction = TraceRecord::Direction::Verdict;
    else
        return false;
    if (!cursor.literal(",\"bytes\":\"") || !cursor.hex(&record->bytes))
        return false;
    // The note is required, even if empty. A step marker has "step" right after "bytes" and so is
    // refused here.
    if (!cursor.literal(",\"note\":\"") || !cursor.text(&record->note))
        return false;
    record->line.resize(0);
    if (cursor.literal(",\"monitor\":\"") && !cursor.text(&record->line))
        return false;
    // A verdict's typed keys, in the writer's order; a kind this reader does
    // not know is left to the general reader.
    record->verdict = TraceRecord::VerdictKind::Unknown;
    record->outcome.resize(0);
    record->failed = false;
    if (record->direction == TraceRecord::Direction::Verdict) {
        if (cursor.literal(",\"verdict\":\"")) {
            QByteArray kind;
            if (!cursor.text(&kind) || !VerdictKindFromName(QString::fromLatin1(kind), &record->verdict))
                return false;
        }
        if (cursor.literal(",\"outcome\":\"") && !cursor.text(&record->outcome))
            return false;
        // Only true is matched; "failed":false stays unread and fails at the closing brace.
        if (cursor.literal(",\"failed\":true"))
            record->failed = true;
    }
    record->step.reset();
    // A key that is unknown, out of order or set off by a space leaves the cursor short of the
    // brace, so no part of a line is passed over unnoticed.
    return cursor.literal("}") && cursor.atEnd();
}

// Takes the record the fast path made of the line, or null to have the line parsed here.
void CrossCheckTraceLine(const QByteArray &line, const TraceRecord *fast)
{
    // Read once, at the first call; a later change of the variable has no effect.
    static const bool enabled = qEnvironmentVariableIsSet("CARDTOOL_TRACE_CROSSCHECK");
    if (!enabled)
        return;
    TraceRecord general;
    QString whatIsWrong;
    const bool generalTook = ParseTraceJsonLine(line, &general, &whatIsWrong);
    TraceRecord own;
    if (!fast) {
        // A line of the writer's: unless it is a step marker, the fast path takes it.
        if (!generalTook || general.direction == TraceRecord::Direction::Step)
            return;
        if (!ParseWrittenTraceLine(line.constData(), line.constEnd(), &own))
            qFatal("trace cross-check: the fast path refused the writer's line %s", line.constData());
        fast = &own;
    }
    // Once there is a fast record, a refusal by the general reader counts as a difference too.
    if (!generalTook || general != *fast)
        qFatal("trace cross-check: the fast path and the general reader differ on %s (%s)", line.constData(),
               qPrintable(whatIsWrong));
}
