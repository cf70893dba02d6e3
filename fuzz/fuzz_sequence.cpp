// parseSequence on any text: a sequence, or a sequence error that says what
// is wrong and where; never a crash, a hang, an exception that escapes or
// unbounded memory (aliases that refer to themselves or expand without end,
// nesting beyond any sane depth). Run with fuzz/fuzz_sequence.dict.

#include "fuzz/fuzzcheck.h"
#include "runner/sequence.h"
#include "runner/sequenceparser.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray yaml(reinterpret_cast<const char *>(data), qsizetype(size));
    // Both kinds of run: the file's own units, and simulated ones in their
    // place (where steps may arm the simulated unit's faults).
    SequenceOptions options;
    options.simulate = size % 2 == 0 ? 0 : 2;
    Sequence sequence;
    SequenceError error;
    if (!parseSequence(yaml, QStringLiteral("fuzz.yaml"), options, &sequence, &error))
        FUZZ_CHECK(!error.text().isEmpty());
    return 0;
}
