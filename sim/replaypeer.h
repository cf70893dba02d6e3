#pragma once

// A recorded session played back as the unit, without a line or a clock: the
// line hands it each block the host sends and the time, and it says what the
// recorded unit sent back and when.
//
// In order (the default): each block of the host is matched against the
// recorded host block at that point of the session, byte for byte, or by its
// role (Match::Role: the same command text in a frame whatever its BCC, the
// same control character with or without CR). The recorded unit's answer
// follows after the recorded gap: the unit's own reaction time, worked out of
// the host's times (a received block's time is the host's quiet time after its
// last character). Blocks the unit sent on its own (an ENQ that announces a
// card) come at their recorded time after the block before. A verdict that
// reports the port lost ("Lost DEVICE: ...") is played as a hang-up, and the
// line opens again at once for the host to reopen. Other verdicts and a run's
// step markers are the host's own and are passed over.
//
// The first block of the host that the recording does not have there is the
// divergence: it is kept with both blocks and their place, and from then on
// the replay answers as AfterDivergence says: nothing at all, NAK to every
// ENQ, frame and EOT, or by command.
//
// By command: each command frame of the host is answered with the recorded
// answers to the next recorded exchange of that command (in recording order,
// from the first again after the last), every ENQ with the unit's first
// recorded answer to an ENQ. The answers of each command are found by reading
// the session once more, keeping at most ByCommandBudget bytes of them.

#include "sim/replaysource.h"
#include "sim/unitpeer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ReplayOptions {
    enum class Match { Exact, Role };
    enum class AfterDivergence { Silence, Nak, ByCommand };

    Match match = Match::Exact;
    AfterDivergence afterDivergence = AfterDivergence::Silence;
    bool byCommand = false;         // by command from the start
    qint64 characterTimeUs = 1146;  // of the recorded line (9600,e,7,1)
    int hostQuietMs = 80;           // after which the host took a block as ended

    // "exact"/"role", "silence"/"nak"/"by-command"; false for other words.
    static bool parseMatch(const QString &word, Match *match);
    static bool parseAfterDivergence(const QString &word, AfterDivergence *after);
};

// The host's first block that the recording did not have at that point.
struct ReplayDivergence {
    qint64 blockNumber = 0; // the host's block's place in the session, blocks both ways, from 1
    qint64 traceLine = 0;   // the recorded block's line in the trace; 0 past the end of the recording
    QByteArray received;    // what the host sent
    QByteArray recorded;    // what the recording has there (empty past its end)
    bool recordedFromUnit = false; // the recording has the unit's block there, not the host's

    // "divergence at block 7 (trace line 9): the host sent 05 where the recording has the host's 04"
    QString describe() const;
};

class ReplayPeer : public UnitPeer {
public:
    static constexpr qsizetype ByCommandBudget = 16 * 1024 * 1024;
    // The longest the replay waits between two blocks, whatever the recording says.
    static constexpr qint64 MaxGapMs = 600000;
    // A recorded time outside +-TimeRangeMs is taken as its end of that range.
    static constexpr qint64 TimeRangeMs = qint64(1) << 60;

    ReplayPeer(ReplaySourceOpener open, const ReplayOptions &options);

    QList<UnitSend> blockReceived(const QByteArray &block, qint64 nowMs) override;
    void sendsDone(qint64 nowMs) override;
    QList<UnitSend> timePassed(qint64 nowMs, bool canAnnounce) override;
    qint64 wakeAtMs() const override { return m_dueMs; }
    bool waitsForQuietLine() const override { return false; }
    int reactionDelayMs() const override { return 0; }
    void tick(qint64) override {}
    void lineLost() override;
    QStringList takeNotes() override;

    // Safe from any thread.
    std::optional<ReplayDivergence> divergence() const;
    // Every recorded block played, in order.
    bool playedToEnd() const;
    // The trace's fault that ended the replay early, or empty.
    QString sourceError() const;

private:
    struct Block {
        TraceRecord::Direction direction = TraceRecord::Direction::Sent;
        QByteArray bytes;
        qint64 timeMs = 0;
        qint64 line = 0;
        bool hangUp = false; // a lost port, recorded as a verdict
    };
    struct Script { // one command's recorded exchange, after its frame
        std::vector<Block> blocks;
        qsizetype next = 0;
    };
    enum class Mode { InOrder, ByCommand, Silent, Nak };

    // In order.
    bool fill();
    const Block *peek();
    void consume();
    void noteTheEnd();
    void dueIfTheUnitBegins();
    QList<UnitSend> answerInOrder(const QByteArray &block, qint64 nowMs);
    QList<UnitSend> playUnitBlocks(qint64 nowMs, bool afterHostBlock);
    // By command.
    bool buildIndex();
    QList<UnitSend> answerByCommand(const QByteArray &block);
    QList<UnitSend> playScript(bool afterHostBlock);
    // After a divergence.
    QList<UnitSend> diverge(const QByteArray &block, const Block *recorded);
    QList<UnitSend> answerAfterDivergence(const QByteArray &block);
    QByteArray nak() const;

    bool matches(const QByteArray &recorded, const QByteArray &received) const;
    QByteArray commandKey(const QByteArray &frame) const;
    qint64 gapMs(const Block &before, const Block &block) const;
    qint64 endMs(const Block &block) const;
    qint64 startMs(const Block &block) const;
    void note(const QString &text);

    ReplaySourceOpener m_open;
    ReplayOptions m_options;
    std::unique_ptr<ReplaySource> m_source;
    Mode m_mode = Mode::InOrder;

    std::deque<Block> m_ahead;   // read, not yet played
    bool m_sourceDone = false;
    std::optional<Block> m_last; // the last block played, for the gap to the next
    qint64 m_blockNumber = 0;    // blocks played so far, both ways
    qint64 m_dueMs = -1;         // a unit block of its own is due then
    qint64 m_lastLineMs = 0;     // when the last block on the line ended (unit's time)
    bool m_sending = false;      // the replay gave the line a block that is not out yet

    QHash<QByteArray, std::vector<Script>> m_scripts; // by command key
    QHash<QByteArray, qsizetype> m_nextScript;
    Script *m_script = nullptr;  // being played
    QByteArray m_enqAnswer;
    int m_enqAnswerGapMs = 5;
    QByteArray m_nakForm;        // NAK, or NAK CR when the recording answers so

    QStringList m_notes;
    mutable std::mutex m_reportLock; // what other threads read
    std::optional<ReplayDivergence> m_divergence;
    bool m_playedToEnd = false;
    bool m_endNoted = false;
    QString m_sourceError;
};
