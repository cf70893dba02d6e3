// The receive path: the unit's bytes, cut into pieces that arrive at fuzzed
// times, go through the fake serial control to the engine in virtual time, with
// or without a command transaction running, and with the operator pressing Send
// Command at fuzzed moments. Whatever arrives, the engine must not crash, every
// wait must end, every block sent must be the one shown, every byte received
// must be shown once, and the guards must be clear when the exchange is over.
//
// Input: a flags byte (bit 0 a command transaction from the start, 1 BCC mode
// 2, 2 no STX, 3 operator presses, 4 a small monitor), a catalogue entry
// number, then pieces of a gap byte (8 ms a step), a length byte and that many
// bytes. Length 0 is a press of Send Command when the flags allow it.

#include "core/messagetexts.h"
#include "core/catalogue.h"
#include "engine/engine.h"
#include "session/exchangepresenter.h"
#include "tests/support/monitorfeed.h"
#include "tests/support/fakeserialcontrol.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "tests/support/memorypane.h"
#include "core/frame.h"
#include "core/protocolsettings.h"
#include "monitor/monitorlog.h"
#include "tests/support/recordingboxes.h"
#include "tests/support/recordingwindowlines.h"
#include "fuzz/scheduledpass.h"
#include "tests/support/virtualclock.h"

#include <cstdio>

namespace {

constexpr qint64 GapStepMs = 8;
// Far more than the longest exchange after the last byte: three attempts of
// three blocks with their waits, or a data frame check with its repeats.
constexpr qint64 ExchangeBoundMs = 20000;

// The bytes of the monitor's lines that begin with prefix, in order.
QList<QByteArray> shownBlocks(const MemoryPane &pane, const QByteArray &prefix)
{
    QList<QByteArray> blocks;
    for (const QByteArray &line : pane.lines()) {
        if (line.startsWith(prefix))
            blocks << QByteArray::fromHex(line.mid(prefix.size()));
    }
    return blocks;
}

// FUZZ_TRACE=1 shows what an input did: run the target on one input file.
void trace(const MemoryPane &pane, const Engine &engine, const RecordingWindowLines &window, qint64 endMs)
{
    if (!qEnvironmentVariableIsSet("FUZZ_TRACE"))
        return;
    std::fprintf(stderr, "%s\n--- ends at %lld ms; status \"%s\"; last message line \"%s\"; beeps %d\n",
                 pane.content.constData(), static_cast<long long>(endMs),
                 qPrintable(MessageTexts::statusText(engine.transactionState().StatusText)),
                 qPrintable(window.messageLines.isEmpty() ? QString() : window.messageLines.back()),
                 window.beeps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingBoxes reporter;
    FramingSettings framing;

    FuzzInput input(data, size);
    const quint8 flags = input.takeByte();
    const bool transaction = flags & 1;
    framing.BCCMode = (flags & 2) ? 2 : 1;
    framing.UseSTX = (flags & 4) ? 0 : 1;
    const bool operatorPresses = flags & 8;
    // A monitor that holds little: every write may drop the oldest lines.
    const bool smallMonitor = flags & 16;
    const CatalogueEntry &entry = Catalogue()[input.takeByte() % CatalogueSize];
    const QByteArray frame =
        MakeSendData(MakeCommand(entry.text, QStringLiteral("0000"), QStringLiteral("First data\r\n"),
                                 framing.DataSeparator),
                     framing);

    FakeSerialControl line;
    line.setPortOpen(true);
    line.setRThreshold(1);
    MemoryPane pane;
    if (smallMonitor)
        pane.capacityLimit = 64;
    MonitorLog monitor(pane);
    RecordingWindowLines window;
    VirtualClock clock;
    ScheduledPass pass(clock);
    Engine engine(line, clock, pass, framing);
    ExchangePresenter presenter(engine, window, reporter);
    FeedMonitor(engine, monitor);

    QByteArray delivered;
    qint64 at = 0;
    int presses = 0;
    while (!input.atEnd()) {
        at += input.takeByte() * GapStepMs;
        const quint8 length = input.takeByte();
        if (length == 0) {
            if (!operatorPresses)
                continue;
            ++presses;
            pass.at(at, [&] {
                const bool busy = engine.isBusy();
                const qsizetype sentBefore = line.outputs.size();
                const int beepsBefore = window.beeps;
                engine.SendProcess(frame);
                if (busy) {
                    // A second exchange on the line is refused: a beep, nothing sent.
                    FUZZ_CHECK(line.outputs.size() == sentBefore);
                    FUZZ_CHECK(window.beeps == beepsBefore + 1);
                } else {
                    FUZZ_CHECK(!engine.transactionState().Sending);
                }
            });
            continue;
        }
        const QByteArray piece = input.takeBytes(length);
        delivered += piece;
        pass.at(at, [&line, piece] { line.deliver(piece); });
    }
    pass.setTimeLimit(at + ExchangeBoundMs * (2 + presses));

    if (transaction) {
        engine.SendProcess(frame);
        FUZZ_CHECK(!engine.transactionState().Sending);
    }
    pass.runUntilIdle();
    trace(pane, engine, window, clock.nowMs());

    // The exchange is over: nothing runs, and nothing is left half done.
    FUZZ_CHECK(!engine.isBusy());
    FUZZ_CHECK(!engine.transactionState().Sending);
    FUZZ_CHECK(engine.transactionState().NakCount == 0);

    if (smallMonitor) {
        // The oldest lines make room: never the monitor's limit exceeded.
        FUZZ_CHECK(pane.content.size() <= pane.capacityLimit);
        return 0;
    }
    // Every block sent is shown, in the order sent.
    FUZZ_CHECK(shownBlocks(pane, "SD:") == line.outputs);
    if (presses == 0) {
        // Every byte received is shown once, in order. (A press inside the
        // gathering of a block starts a wait that empties the block gathered so
        // far, as the receive fields are shared; so only without presses.)
        FUZZ_CHECK(shownBlocks(pane, "RD:").join() == delivered);
        if (!transaction) {
            // Outside a transaction the tool only answers: one control character a block.
            for (const QByteArray &sent : line.outputs)
                FUZZ_CHECK(sent == framing.ACK || sent == framing.NAK || sent == framing.CAN);
        }
    }
    return 0;
}
