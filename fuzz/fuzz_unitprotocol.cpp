// The simulated unit's side of the protocol on any host: the host's bytes go
// into the unit model with its faults armed, time passes, the line is lost.
// Never a crash, an overflow or unbounded growth; every answer begins within
// a sane delay, and the next moment due is never in the past of a wait that
// was set.
//
// Input: a configuration byte, a fault script up to the first NUL, then the
// host's turns to the end. Some turns give the unit what its line gathered as
// one, taken apart into the host's blocks as the line does.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "sim/faultqueue.h"
#include "sim/faultscript.h"
#include "sim/hostblocks.h"
#include "sim/unitprotocol.h"
#include "sim/unitstate.h"

#include <QList>

namespace {

void checkSends(const QList<UnitSend> &sends)
{
    // The unit answers a block with a handful of blocks at most (ACK ENQ, a frame and its pieces).
    FUZZ_CHECK(sends.size() <= 4);
    for (const UnitSend &send : sends) {
        FUZZ_CHECK(send.afterMs >= -1 && send.afterMs <= 600000);
        FUZZ_CHECK(send.splitGapMs >= -1 && send.splitGapMs <= 10000);
        FUZZ_CHECK(send.block.size() <= 4096);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.takeByte();
    UnitConfig config;
    config.bccMode = flags & 1 ? 2 : 1;
    config.crAnswers = flags & 2;
    config.cardInside = flags & 4;
    config.reactionDelayMs = flags >> 3;
    UnitState unit(config);
    FaultQueue faults;
    ModelPeer peer(faults, unit);

    QByteArray script;
    while (!input.atEnd()) {
        const char c = char(input.takeByte());
        if (c == '\0')
            break;
        script += c;
    }
    QList<Fault> armed;
    QString reason;
    if (FaultScript::parseList(script, &armed, &reason)) {
        for (const Fault &fault : armed)
            faults.arm(fault, config.bccMode);
    }

    qint64 nowMs = 0;
    while (!input.atEnd()) {
        const quint8 turn = input.takeByte();
        nowMs += turn >> 3;
        switch (turn & 7) {
        case 0:
        case 1:
            checkSends(peer.blockReceived(input.takeText(), nowMs));
            peer.sendsDone(nowMs);
            break;
        case 2: {
            // What the line gathered as one, taken apart as the line does:
            // the blocks are the bytes in order, none empty, a bounded few.
            const QByteArray gathered = input.takeText();
            const QList<QByteArray> blocks = HostBlocks::split(gathered);
            FUZZ_CHECK(blocks.size() <= HostBlocks::MaxBlocks);
            FUZZ_CHECK(blocks.join() == gathered);
            for (const QByteArray &block : blocks) {
                FUZZ_CHECK(!block.isEmpty());
                checkSends(peer.blockReceived(block, nowMs));
                peer.sendsDone(nowMs);
            }
            break;
        }
        case 3: {
            // Time goes on to the moment the unit asked for.
            const qint64 dueMs = peer.wakeAtMs();
            FUZZ_CHECK(dueMs >= -1);
            if (dueMs > nowMs)
                nowMs = dueMs;
            peer.tick(nowMs);
            checkSends(peer.timePassed(nowMs, turn & 8));
            peer.sendsDone(nowMs);
            break;
        }
        case 4: {
            QString why;
            unit.handleCard(turn & 8 ? UnitState::CardAction::Insert : UnitState::CardAction::Remove, &why);
            break;
        }
        case 5:
            peer.lineLost();
            break;
        case 6:
            unit.setBccMode(turn & 8 ? 2 : 1);
            unit.setCrAnswers(turn & 16);
            break;
        default:
            peer.tick(nowMs);
            break;
        }
        FUZZ_CHECK(peer.reactionDelayMs() >= 0 && peer.reactionDelayMs() <= 60000);
    }
    return 0;
}
