// The replay of a recorded session as the unit, on any recording and any
// host: in order, by command, after a divergence (silence, NAK, by command),
// with lost ports, blocks of the unit's own and times from 0 to far beyond
// the trace's range. Never a crash, a use of freed memory or an overflow;
// every answer begins within the longest gap, every moment due is within it
// of the time the line last told, and the divergence, once there, stays.
//
// Input: an options byte, a count of records, the records (a kind byte, a
// time step, bytes), then the host's turns to the end.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "sim/replaypeer.h"

#include <QList>

namespace {

// A time step: mostly small, sometimes huge (up to the whole 64 bits).
qint64 takeStep(FuzzInput &input)
{
    const quint8 kind = input.takeByte();
    if (kind < 200)
        return kind;
    if (kind < 250)
        return qint64(input.takeByte()) << 8 | input.takeByte();
    qint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | input.takeByte();
    return value;
}

QList<TraceRecord> takeRecording(FuzzInput &input)
{
    QList<TraceRecord> records;
    const int count = input.takeByte();
    qint64 timeMs = 0;
    for (int i = 0; i < count && !input.atEnd(); ++i) {
        TraceRecord record;
        const quint8 kind = input.takeByte();
        qint64 next = 0;
        if (__builtin_add_overflow(timeMs, takeStep(input), &next))
            next = timeMs;
        timeMs = next;
        record.timeMs = timeMs;
        switch (kind % 6) {
        case 0:
        case 1:
            record.direction = TraceRecord::Direction::Sent;
            record.bytes = input.takeText();
            break;
        case 2:
        case 3:
            record.direction = TraceRecord::Direction::Received;
            record.bytes = input.takeText();
            break;
        case 4:
            record.direction = TraceRecord::Direction::Verdict;
            record.note = kind & 0x80 ? QByteArray("Lost /dev/ttyUSB0: the device hung up") : input.takeText();
            record.line = kind & 0x80 ? QByteArray("Port lost: /dev/ttyUSB0") : QByteArray();
            break;
        default:
            record.direction = TraceRecord::Direction::Step;
            record.step = std::make_shared<const StepMarker>();
            break;
        }
        records << record;
    }
    return records;
}

void checkSends(const QList<UnitSend> &sends)
{
    for (const UnitSend &send : sends) {
        FUZZ_CHECK(send.afterMs >= -1 && send.afterMs <= ReplayPeer::MaxGapMs);
        FUZZ_CHECK(!send.reopen || send.hangUp);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.takeByte();
    ReplayOptions options;
    options.match = flags & 1 ? ReplayOptions::Match::Role : ReplayOptions::Match::Exact;
    switch ((flags >> 1) % 3) {
    case 0:
        options.afterDivergence = ReplayOptions::AfterDivergence::Silence;
        break;
    case 1:
        options.afterDivergence = ReplayOptions::AfterDivergence::Nak;
        break;
    default:
        options.afterDivergence = ReplayOptions::AfterDivergence::ByCommand;
        break;
    }
    options.byCommand = flags & 8;
    options.characterTimeUs = flags & 16 ? 1146 : 1;
    options.hostQuietMs = flags & 32 ? 80 : 0;

    ReplayPeer peer(RecordListSource::opener(takeRecording(input)), options);
    qint64 nowMs = 0; // the line's time, as it tells the peer
    bool diverged = false;
    while (!input.atEnd()) {
        const quint8 turn = input.takeByte();
        nowMs += turn >> 3;
        switch (turn % 5) {
        case 0:
        case 1:
            checkSends(peer.blockReceived(input.takeText(), nowMs));
            peer.sendsDone(nowMs);
            break;
        case 2: {
            // The line wakes the peer when it asked to, or looks in at a turn of its own.
            const qint64 dueMs = peer.wakeAtMs();
            FUZZ_CHECK(dueMs >= -1 && dueMs <= nowMs + ReplayPeer::MaxGapMs);
            if (dueMs > nowMs && (turn & 0x04))
                nowMs = dueMs;
            checkSends(peer.timePassed(nowMs, turn & 0x02));
            peer.sendsDone(nowMs);
            break;
        }
        case 3:
            peer.lineLost();
            break;
        default:
            peer.tick(nowMs);
            break;
        }
        FUZZ_CHECK(peer.wakeAtMs() >= -1 && peer.wakeAtMs() <= nowMs + ReplayPeer::MaxGapMs);
        for (const QString &note : peer.takeNotes())
            FUZZ_CHECK(note.startsWith(QLatin1String("replay: ")));
        if (diverged)
            FUZZ_CHECK(peer.divergence().has_value());
        diverged = peer.divergence().has_value();
    }
    return 0;
}
