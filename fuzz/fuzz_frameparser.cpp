// ParseFrame against MakeSendData: a frame built from any text gives that text
// back as its code and data, with its end marker found and its BCC good, in
// both BCC modes and every framing that starts frames with STX. Any received
// bytes are taken apart without a fault, and judged as CheckBCC judges them.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "core/frame.h"
#include "core/frameparser.h"
#include "tests/support/recordingboxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingBoxes reporter; // CheckBCC reports a frame too short for its BCC field
    FuzzInput input(data, size);
    const quint8 options = input.takeByte();
    const QByteArray text = input.takeRest();

    FramingSettings framing;
    framing.UseSTX = 1;
    framing.BCCMode = 1 + (options & 1);
    framing.ETXMode = 1 + ((options >> 1) & 1);
    framing.BCCStart = 1 + ((options >> 2) & 1);

    const ParsedFrame parsed = ParseFrame(MakeSendData(text, framing), framing);
    FUZZ_CHECK(parsed.beginsWithSTX);
    FUZZ_CHECK(parsed.code == text.left(2));
    FUZZ_CHECK(parsed.code + parsed.data == text);
    FUZZ_CHECK(parsed.end == ParsedFrame::End::Found);
    FUZZ_CHECK(parsed.bcc.fits && parsed.bcc.good);
    FUZZ_CHECK(parsed.fields(framing.DataSeparator).join(framing.DataSeparator) == parsed.data);

    // The same bytes as a block received, in any framing option.
    framing.UseSTX = (options >> 3) & 1;
    framing.ETXMode = ((options >> 4) & 3) % 3;
    framing.BCCMode = (options >> 6) % 3;
    const ParsedFrame received = ParseFrame(text, framing);
    if (received.bcc.fits)
        FUZZ_CHECK(received.bcc.good == CheckBCC(text, framing));
    FUZZ_CHECK(received.code.size() <= 2 && received.code.size() + received.data.size() <= text.size());
    FUZZ_CHECK(received.code.isEmpty() || text.contains(received.code + received.data));
    ClassifyControl(text, framing);
    return 0;
}
