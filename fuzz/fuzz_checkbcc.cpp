// CheckBCC in every BCC mode and framing option. A received frame of any bytes
// is judged exactly as a plain reference judges it; a frame that MakeSendData
// built passes its own check, and one changed in its BCC field no longer does.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "core/frame.h"
#include "tests/support/recordingboxes.h"

namespace {

// The check value of text from position start (counted from 1) to its end.
quint8 checkValue(const QByteArray &text, qsizetype start)
{
    quint8 value = 0;
    for (qsizetype i = start - 1; i < text.size(); ++i)
        value ^= quint8(text.at(i));
    return value;
}

QByteArray hexField(quint8 value)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray field;
    field.append(digits[value >> 4]);
    field.append(digits[value & 0x0F]);
    field.append('\r');
    return field;
}

bool referenceCheck(const QByteArray &frame, qsizetype start, quint8 BCCMode)
{
    switch (BCCMode) {
    case 0:
        return true;
    case 1:
        return !frame.isEmpty() && quint8(frame.back()) == checkValue(frame.chopped(1), start);
    case 2: {
        QByteArray body = frame;
        if (body.endsWith('\r'))
            body.chop(1);
        if (body.size() < 2)
            return false;
        body.chop(2);
        return body + hexField(checkValue(body, start)) == frame;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingBoxes reporter; // a frame too short for its BCC field gets a failure box
    FramingSettings framing;
    quint8 &UseSTX = framing.UseSTX;
    quint8 &BCCStart = framing.BCCStart;
    quint8 &ETXMode = framing.ETXMode;
    quint8 &BCCMode = framing.BCCMode;

    FuzzInput input(data, size);
    const quint8 options = input.takeByte();
    UseSTX = options & 1;
    BCCStart = 1 + ((options >> 1) & 1);
    ETXMode = (options >> 2) % 3;
    BCCMode = (options >> 4) % 4; // 3 is no mode of the menus: nothing may pass
    const quint8 corruption = input.takeByte();
    const QByteArray text = input.takeRest();

    const qsizetype start = UseSTX == 1 && BCCStart == 2 ? framing.STXChar.size() + 1 : 1;

    // The text as a frame received from the unit. Only a frame too short to
    // hold a BCC field gives a failure back; the check itself shows no box.
    QString failure;
    FUZZ_CHECK(CheckBCC(text, framing, &failure) == referenceCheck(text, start, BCCMode));
    const qsizetype bodyLength = text.size() - (text.endsWith('\r') ? 1 : 0);
    const bool tooShort = (BCCMode == 1 && text.isEmpty()) || (BCCMode == 2 && bodyLength < 2);
    FUZZ_CHECK(failure.isEmpty() == !tooShort);
    FUZZ_CHECK(reporter.boxes.isEmpty());

    // The text as a command, framed by this tool.
    const QByteArray frame = MakeSendData(text, framing);
    if (BCCMode > 2) {
        FUZZ_CHECK(frame.isEmpty());
        return 0;
    }
    FUZZ_CHECK(CheckBCC(frame, framing));
    if (BCCMode == 0)
        return 0;

    QByteArray damaged = frame;
    if (BCCMode == 1) {
        damaged.back() = char(quint8(damaged.back()) ^ (corruption | 1));
    } else {
        // Another capital digit in one of the two places, or a small letter for a capital one.
        const qsizetype place = frame.size() - 3 + (corruption & 1);
        const char digit = frame.at(place);
        const char other = "0123456789ABCDEF"[((corruption >> 1) & 0x0F)];
        if (other != digit)
            damaged[place] = other;
        else if (digit >= 'A')
            damaged[place] = char(digit - 'A' + 'a');
        else
            damaged.chop(1); // no CR: also no valid field
    }
    FUZZ_CHECK(!CheckBCC(damaged, framing));
    FUZZ_CHECK(reporter.boxes.isEmpty());
    return 0;
}
