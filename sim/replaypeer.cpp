#include "sim/replaypeer.h"

#include "monitor/eventrecord.h"

#include "sim/replayblocks.h"

#include "core/controlcharacters.h"

#include <algorithm>

using namespace ReplayBlocks;

// Keeps the opener and not just one source, because buildIndex() reads the recording from its
// start while m_source may already be partly read. The NAK is a bare character until fill() meets
// an answer with CR.
ReplayPeer::ReplayPeer(ReplaySourceOpener open, const ReplayOptions &options)
    : m_open(std::move(open)), m_options(options), m_nakForm(1, ControlCharacter::NAK)
{
    QString error;
    m_source = m_open(&error);
    // Without a recording there is nothing to play: the peer stays usable but silent, and the
    // reason is left in the notes and in sourceError().
    if (!m_source) {
        m_sourceError = error;
        note(QStringLiteral("replay: %1").arg(error));
        m_mode = Mode::Silent;
        return;
    }
    // An index that cannot be built also ends in silence.
    if (m_options.byCommand)
        m_mode = buildIndex() ? Mode::ByCommand : Mode::Silent;
    else
        dueIfTheUnitBegins(); // a recording that begins with the unit's block: once a host is there
}

// ---- the host's blocks -----------------------------------------------------

QList<UnitSend> ReplayPeer::blockReceived(const QByteArray &block, qint64 nowMs)
{
    // The time that a later unit block is counted from, until sendsDone() replaces it with the end
    // of our own block.
    m_lastLineMs = nowMs;
    QList<UnitSend> sends;
    switch (m_mode) {
    case Mode::InOrder:
        sends = answerInOrder(block, nowMs);
        break;
    case Mode::ByCommand:
        sends = answerByCommand(block);
        break;
    case Mode::Silent:
    case Mode::Nak:
        sends = answerAfterDivergence(block);
        break;
    }
    // Tells sendsDone() whether the turn that ends had a block of the replay in it.
    m_sending = !sends.isEmpty();
    return sends;
}

void ReplayPeer::sendsDone(qint64 nowMs)
{
    // The line says so after every turn, also when nothing went out; only
    // the end of a block of the replay's own starts the gap to the next.
    if (!m_sending)
        return;
    m_sending = false;
    m_lastLineMs = nowMs;
    if (m_mode == Mode::InOrder) {
        // With false this only sets m_dueMs and returns no sends, so there is no result to keep.
        playUnitBlocks(nowMs, false);
        noteTheEnd();
    }
    else if (m_mode == Mode::ByCommand)
        playScript(false);
}

QList<UnitSend> ReplayPeer::timePassed(qint64 nowMs, bool)
{
    if (m_dueMs < 0 || nowMs < m_dueMs)
        return {};
    m_dueMs = -1;
    const Block *block = nullptr;
    if (m_mode == Mode::InOrder) {
        const Block *next = peek();
        if (!next || next->direction == TraceRecord::Direction::Sent)
            return {};
        // consume() gives the block's storage back: play the copy kept as the last.
        m_last = *next;
        consume();
        block = &*m_last;
    } else if (m_mode == Mode::ByCommand && m_script && m_script->next < qsizetype(m_script->blocks.size())) {
        block = &m_script->blocks.at(size_t(m_script->next++));
        if (block->direction == TraceRecord::Direction::Sent)
            return {};
    } else {
        return {};
    }
    UnitSend send;
    send.block = block->bytes;
    send.hangUp = send.reopen = block->hangUp;
    m_sending = true;
    return {send};
}

void ReplayPeer::lineLost()
{
    // The recording goes on where it stands: the host opens the port again,
    // as it did when it was recorded. A block of the unit's own that was
    // waiting comes once a host listens.
    m_sending = false;
    if (m_mode == Mode::InOrder)
        dueIfTheUnitBegins();
}

void ReplayPeer::dueIfTheUnitBegins()
{
    const Block *next = peek();
    // 0 is due at the first call of timePassed(), -1 means that nothing is due because the host
    // has the next turn or the recording is over.
    m_dueMs = next && next->direction != TraceRecord::Direction::Sent ? 0 : -1;
}

// Hands the notes over and leaves the list empty, so that each is reported once.
QStringList ReplayPeer::takeNotes()
{
    QStringList notes;
    notes.swap(m_notes);
    return notes;
}

// Returned as a copy made under the lock, so that the report can be read from another thread while
// the replay goes on. playedToEnd() and sourceError() do the same.
std::optional<ReplayDivergence> ReplayPeer::divergence() const
{
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_divergence;
}

bool ReplayPeer::playedToEnd() const
{
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_playedToEnd;
}

QString ReplayPeer::sourceError() const
{
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_sourceError;
}

// ---- in order --------------------------------------------------------------

bool ReplayPeer::fill()
{
    TraceRecord record;
    while (!m_sourceDone && m_source && m_source->next(&record)) {
        // A run's step markers are the host's own notes, nothing on the line.
        if (record.direction == TraceRecord::Direction::Step)
            continue;
        Block block;
        block.direction = record.direction;
        block.bytes = record.bytes;
        block.timeMs = std::clamp(record.timeMs, -TimeRangeMs, TimeRangeMs);
        block.line = m_source->lineNumber();
        if (record.direction == TraceRecord::Direction::Verdict) {
            // Only a lost port is something the unit did.
            if (!IsUnitLoss(record))
                continue;
            block.direction = TraceRecord::Direction::Received;
            block.bytes.clear();
            block.hangUp = true;
        }
        if (record.direction == TraceRecord::Direction::Received && block.bytes.size() == 2
            && block.bytes.at(1) == ControlCharacter::CR && block.bytes.at(0) != ControlCharacter::ENQ)
            m_nakForm = QByteArray(1, ControlCharacter::NAK) + ControlCharacter::CR; // the CR variant
        m_ahead.push_back(block);
        return true;
    }
    if (!m_sourceDone) {
        m_sourceDone = true;
        if (m_source && !m_source->error().isEmpty()) {
            std::lock_guard<std::mutex> lock(m_reportLock);
            m_sourceError = m_source->error();
            m_notes << QStringLiteral("replay: the recording ends early: %1").arg(m_sourceError);
        }
    }
    return false;
}

const ReplayPeer::Block *ReplayPeer::peek()
{
    if (m_ahead.empty() && !fill())
        return nullptr;
    return &m_ahead.front();
}

// Looks one block ahead right after taking one, so that the end is known with the last block and
// not only when the host sends more. A recording that broke off with an error does not count as
// played.
void ReplayPeer::consume()
{
    m_ahead.pop_front();
    ++m_blockNumber;
    if (m_ahead.empty() && !fill() && m_sourceError.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_reportLock);
        m_playedToEnd = true;
    }
}

void ReplayPeer::noteTheEnd()
{
    // Once the last block is on the line, not when it is taken from the recording.
    if (m_endNoted || !playedToEnd())
        return;
    m_endNoted = true;
    note(QStringLiteral("replay: the recording is played to its end (%1 blocks)").arg(m_blockNumber));
}

QList<UnitSend> ReplayPeer::answerInOrder(const QByteArray &block, qint64 nowMs)
{
    const Block *expected = peek();
    // Three cases are a divergence: the recording is over, it is the unit's turn, or the host's
    // block is not the recorded one.
    if (!expected || expected->direction != TraceRecord::Direction::Sent || !matches(expected->bytes, block))
        return diverge(block, expected);
    // Copied before consume() drops the entry that expected points to; the gap to the answer is
    // measured from this block.
    m_last = *expected;
    consume();
    const QList<UnitSend> answer = playUnitBlocks(nowMs, true);
    // When there is an answer, sendsDone() notes the end after it has gone out.
    if (answer.isEmpty())
        noteTheEnd();
    return answer;
}

QList<UnitSend> ReplayPeer::playUnitBlocks(qint64, bool afterHostBlock)
{
    m_dueMs = -1;
    const Block *next = peek();
    if (!next || next->direction == TraceRecord::Direction::Sent)
        return {}; // the host's turn
    const qint64 gap = m_last ? gapMs(*m_last, *next) : 0;
    if (!afterHostBlock) {
        m_dueMs = m_lastLineMs + gap;
        return {};
    }
    UnitSend send;
    send.block = next->bytes;
    send.hangUp = send.reopen = next->hangUp;
    send.afterMs = int(gap);
    m_last = *next;
    consume();
    return {send};
}

// ---- by command ------------------------------------------------------------

bool ReplayPeer::buildIndex()
{
    QString error;
    std::unique_ptr<ReplaySource> source = m_open(&error);
    if (!source) {
        note(QStringLiteral("replay: by command: %1").arg(error));
        return false;
    }
    m_scripts.clear();
    m_nextScript.clear();
    m_script = nullptr;
    QByteArray currentKey;      // the script being filled, by key and place
    qsizetype currentIndex = -1;
    bool afterHostEnq = false;
    std::optional<Block> hostEnq;
    qsizetype kept = 0;
    bool full = false;
    TraceRecord record;
    while (source->next(&record)) {
        if (record.direction == TraceRecord::Direction::Step
            || (record.direction == TraceRecord::Direction::Verdict && !IsUnitLoss(record)))
            continue;
        Block block;
        block.direction = record.direction == TraceRecord::Direction::Sent ? TraceRecord::Direction::Sent
                                                                           : TraceRecord::Direction::Received;
        block.bytes = record.direction == TraceRecord::Direction::Verdict ? QByteArray() : record.bytes;
        block.hangUp = record.direction == TraceRecord::Direction::Verdict;
        block.timeMs = std::clamp(record.timeMs, -TimeRangeMs, TimeRangeMs);
        block.line = source->lineNumber();
        QByteArray text;
        if (block.direction == TraceRecord::Direction::Sent && isControl(block.bytes, ControlCharacter::ENQ)) {
            currentIndex = -1; // between exchanges
            afterHostEnq = true;
            hostEnq = block;
            continue;
        }
        if (block.direction == TraceRecord::Direction::Received && afterHostEnq && m_enqAnswer.isEmpty()
            && !block.hangUp && hostEnq) {
            m_enqAnswer = block.bytes;
            m_enqAnswerGapMs = int(std::min<qint64>(gapMs(*hostEnq, block), 60000));
        }
        afterHostEnq = false;
        if (block.direction == TraceRecord::Direction::Sent && frameText(block.bytes, &text) && !full) {
            currentKey = commandKey(block.bytes);
            std::vector<Script> &scripts = m_scripts[currentKey];
            scripts.emplace_back();
            currentIndex = qsizetype(scripts.size()) - 1;
        }
        if (currentIndex < 0)
            continue;
        m_scripts[currentKey][size_t(currentIndex)].blocks.push_back(block);
        kept += block.bytes.size() + qsizetype(sizeof(Block));
        if (kept > ByCommandBudget && !full) {
            full = true;
            currentIndex = -1;
            note(QStringLiteral("replay: by command: the answers of the first %1 bytes of blocks are kept, "
                                "the rest of the recording is not used")
                     .arg(ByCommandBudget));
        }
    }
    if (!source->error().isEmpty())
        note(QStringLiteral("replay: by command: the recording ends early: %1").arg(source->error()));
    if (m_enqAnswer.isEmpty())
        m_enqAnswer = QByteArray(1, ControlCharacter::ACK);
    note(QStringLiteral("replay: by command, %1 commands recorded").arg(m_scripts.size()));
    return true;
}

QList<UnitSend> ReplayPeer::answerByCommand(const QByteArray &block)
{
    // Within a command's recorded exchange, the host's next recorded block.
    if (m_script && m_script->next < qsizetype(m_script->blocks.size())) {
        // Host blocks inside a script are answers such as ACK, because buildIndex() ends a script
        // at an ENQ and starts another at a frame. A block that does not match falls through and
        // is judged on its own.
        const Block &expected = m_script->blocks.at(size_t(m_script->next));
        if (expected.direction == TraceRecord::Direction::Sent && matches(expected.bytes, block)) {
            ++m_script->next;
            return playScript(true);
        }
    }
    QByteArray text;
    if (isControl(block, ControlCharacter::ENQ)) {
        // A new ENQ gives up the exchange in progress, together with a block of it that was still
        // due.
        m_script = nullptr;
        m_dueMs = -1;
        UnitSend send;
        send.block = m_enqAnswer;
        send.afterMs = m_enqAnswerGapMs;
        return {send};
    }
    if (!frameText(block, &text))
        return {}; // a stray block: as a unit, ignored
    const auto found = m_scripts.find(commandKey(block));
    if (found == m_scripts.end() || found->empty()) {
        m_script = nullptr;
        // The first divergence is the one reported; later unknown commands still get their note
        // and their NAK.
        if (!m_divergence) {
            ReplayDivergence divergence;
            divergence.blockNumber = m_blockNumber + 1;
            divergence.received = block;
            std::lock_guard<std::mutex> lock(m_reportLock);
            m_divergence = divergence;
        }
        m_notes << QStringLiteral("replay: by command: the host sent %1, a command the recording does not have; "
                                  "answered NAK")
                       .arg(hex(block));
        UnitSend send;
        send.block = nak();
        send.afterMs = m_enqAnswerGapMs;
        return {send};
    }
    qsizetype &next = m_nextScript[found.key()];
    // Repeated commands go through their recorded exchanges in turn and then start over: with two
    // recorded, the third sending takes 2 % 2 = 0, the first one again. The pointer stays good
    // because m_scripts is not changed after buildIndex().
    m_script = &(*found)[size_t(next % qsizetype(found->size()))];
    ++next;
    m_script->next = 1; // after the frame itself
    return playScript(true);
}

QList<UnitSend> ReplayPeer::playScript(bool afterHostBlock)
{
    m_dueMs = -1;
    if (!m_script || m_script->next >= qsizetype(m_script->blocks.size()))
        return {};
    const Block &next = m_script->blocks.at(size_t(m_script->next));
    if (next.direction == TraceRecord::Direction::Sent)
        return {};
    const qint64 gap = gapMs(m_script->blocks.at(size_t(m_script->next - 1)), next);
    if (!afterHostBlock) {
        m_dueMs = m_lastLineMs + gap;
        return {};
    }
    ++m_script->next;
    UnitSend send;
    send.block = next.bytes;
    send.hangUp = send.reopen = next.hangUp;
    send.afterMs = int(gap);
    return {send};
}

// ---- after a divergence ----------------------------------------------------

QList<UnitSend> ReplayPeer::diverge(const QByteArray &block, const Block *recorded)
{
    ReplayDivergence divergence;
    // The block after those already taken: when seven have been played, the divergence is at block
    // 8.
    divergence.blockNumber = m_blockNumber + 1;
    divergence.received = block;
    // Past the end there is no recorded block; traceLine then keeps its default, by which
    // describe() tells the two cases apart.
    if (recorded) {
        divergence.traceLine = recorded->line;
        divergence.recorded = recorded->bytes;
        divergence.recordedFromUnit = recorded->direction != TraceRecord::Direction::Sent;
    }
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        m_divergence = divergence;
    }
    // A unit block still due belongs to the order that has just been left.
    m_dueMs = -1;
    switch (m_options.afterDivergence) {
    case ReplayOptions::AfterDivergence::Silence:
        note(QStringLiteral("replay: %1; the unit is silent from here on").arg(divergence.describe()));
        m_mode = Mode::Silent;
        break;
    case ReplayOptions::AfterDivergence::Nak:
        note(QStringLiteral("replay: %1; the unit answers NAK from here on").arg(divergence.describe()));
        m_mode = Mode::Nak;
        break;
    case ReplayOptions::AfterDivergence::ByCommand:
        note(QStringLiteral("replay: %1; the unit answers by command from here on").arg(divergence.describe()));
        m_mode = buildIndex() ? Mode::ByCommand : Mode::Silent;
        if (m_mode == Mode::ByCommand)
            return answerByCommand(block);
        break;
    }
    return answerAfterDivergence(block);
}

QList<UnitSend> ReplayPeer::answerAfterDivergence(const QByteArray &block)
{
    if (m_mode != Mode::Nak)
        return {};
    QByteArray text;
    // NAK goes out for an ENQ, an EOT or a frame. Anything else, such as a stray ACK, gets no
    // answer.
    if (!isControl(block, ControlCharacter::ENQ) && !isControl(block, ControlCharacter::EOT)
        && !frameText(block, &text))
        return {};
    UnitSend send;
    send.block = nak();
    send.afterMs = 5;
    return {send};
}

QByteArray ReplayPeer::nak() const
{
    return m_nakForm;
}

// ---- matching and time -----------------------------------------------------

bool ReplayPeer::matches(const QByteArray &recorded, const QByteArray &received) const
{
    if (recorded == received)
        return true;
    return m_options.match == ReplayOptions::Match::Role && roleOf(recorded) == roleOf(received);
}

// Follows the same rule as matches(), so that a command is found under its role or its exact
// bytes, whichever the option asks for.
QByteArray ReplayPeer::commandKey(const QByteArray &frame) const
{
    return m_options.match == ReplayOptions::Match::Role ? roleOf(frame) : frame;
}

qint64 ReplayPeer::startMs(const Block &block) const
{
    // Blocks hold at most a few MiB and the times come clamped to TimeRangeMs
    // (fill(), buildIndex()): these sums stay far inside 64 bits.
    if (block.direction == TraceRecord::Direction::Sent || block.hangUp)
        return block.timeMs;
    // A received block counts as stamped after its last character and the host's quiet time. With
    // 12 bytes, 1000 us a character, 20 ms quiet and a stamp of 500, it ended at 480 and began at
    // 468.
    return block.timeMs - m_options.hostQuietMs - block.bytes.size() * m_options.characterTimeUs / 1000;
}

qint64 ReplayPeer::endMs(const Block &block) const
{
    if (block.hangUp)
        return block.timeMs;
    // A sent block is stamped at its start, so its length is added: 10 bytes at 1000 us sent at
    // 100 end at 110.
    if (block.direction == TraceRecord::Direction::Sent)
        return block.timeMs + block.bytes.size() * m_options.characterTimeUs / 1000;
    return block.timeMs - m_options.hostQuietMs;
}

qint64 ReplayPeer::gapMs(const Block &before, const Block &block) const
{
    // A trace's times may be far apart (or, from a broken trace, far out of
    // range): the gap never overflows and never waits more than MaxGapMs.
    qint64 gap = 0;
    if (__builtin_sub_overflow(startMs(block), endMs(before), &gap))
        gap = startMs(block) > endMs(before) ? MaxGapMs : 0;
    return std::clamp<qint64>(gap, 0, MaxGapMs);
}

void ReplayPeer::note(const QString &text)
{
    m_notes << text;
}
