#pragma once

// The unit's side of the line in virtual time. It answers each block that the
// host sends with the next scripted answer (or, once the script is used up,
// with what its reaction gives), sends blocks of its own at given times, and
// can deliver any answer in pieces with gaps between them. Every piece reaches
// the fake control at its virtual time, which raises OnComm as the real one
// does, nested inside whatever wait is running.

#include <QByteArray>
#include <QList>

#include <functional>

class FakeSerialControl;
class VirtualClock;
class VirtualEventPass;

class ScriptedUnit {
public:
    struct Piece {
        qint64 delayMs;   // after the previous piece, or after the host's block
        QByteArray bytes; // empty: a receive event that finds nothing to read
    };
    // The pieces of one answer; no pieces at all is silence.
    using Answer = QList<Piece>;

    // How long the unit takes to answer unless a script says otherwise.
    static constexpr qint64 ReactionMs = 5;
    // One piece after the usual reaction time; the empty text is silence.
    static Answer says(const QByteArray &bytes, qint64 delayMs = ReactionMs);
    static Answer silence() { return {}; }

    ScriptedUnit(FakeSerialControl &line, VirtualClock &clock, VirtualEventPass &pass);
    ~ScriptedUnit();
    ScriptedUnit(const ScriptedUnit &) = delete;
    ScriptedUnit &operator=(const ScriptedUnit &) = delete;

    // The answers to the host's next blocks, in order.
    void answer(const Answer &answer);
    void answer(const QList<QByteArray> &answers); // each as says(), "" as silence
    // The answer to a host block once the scripted answers are used up.
    // Without one the unit stays silent.
    std::function<Answer(const QByteArray &block)> reaction;

    // A block of the unit's own: its first piece at timeMs (timeNs).
    void sendAt(qint64 timeMs, const Answer &answer);
    void sendAtNs(qint64 timeNs, const Answer &answer);

    // Every block the host sent, with the virtual time it went out.
    struct Received {
        qint64 timeMs;
        QByteArray block;
    };
    QList<Received> received;
    // Answers still waiting for a host block.
    int pendingAnswers() const { return int(m_script.size()); }

private:
    void hostSent(const QByteArray &block);
    void schedule(qint64 startNs, const Answer &answer);

    FakeSerialControl &m_line;
    VirtualClock &m_clock;
    VirtualEventPass &m_pass;
    QList<Answer> m_script;
};
