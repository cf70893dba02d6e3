/*
 * Plays the far end of the line by turning answers into timed events. Output on the line calls
 * hostSent, which records the block and picks an answer; schedule books its pieces with the pass,
 * which later hands them to the line. Booked pieces use this object, so it must still exist when
 * they run.
 */
#include "tests/support/scriptedunit.h"

#include "tests/support/fakeserialcontrol.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"

ScriptedUnit::Answer ScriptedUnit::says(const QByteArray &bytes, qint64 delayMs)
{
    // A piece without bytes would raise a receive event, so silence needs an answer without
    // pieces.
    if (bytes.isEmpty())
        return silence();
    return {Piece{delayMs, bytes}};
}

ScriptedUnit::ScriptedUnit(FakeSerialControl &line, VirtualClock &clock, VirtualEventPass &pass)
    : m_line(line), m_clock(clock), m_pass(pass)
{
    m_line.onOutput = [this](const QByteArray &block) { hostSent(block); };
}

ScriptedUnit::~ScriptedUnit()
{
    m_line.onOutput = nullptr;
}

void ScriptedUnit::answer(const Answer &answer)
{
    m_script << answer;
}

void ScriptedUnit::answer(const QList<QByteArray> &answers)
{
    for (const QByteArray &bytes : answers)
        m_script << says(bytes);
}

void ScriptedUnit::sendAt(qint64 timeMs, const Answer &answer)
{
    schedule(timeMs * Clock::NsPerMs, answer);
}

void ScriptedUnit::sendAtNs(qint64 timeNs, const Answer &answer)
{
    schedule(timeNs, answer);
}

void ScriptedUnit::hostSent(const QByteArray &block)
{
    received << Received{m_clock.nowMs(), block};
    // A silent scripted answer still uses up its turn, and reaction is not asked for that block.
    if (!m_script.isEmpty())
        schedule(m_clock.nowNs(), m_script.takeFirst());
    else if (reaction)
        schedule(m_clock.nowNs(), reaction(block));
}

void ScriptedUnit::schedule(qint64 startNs, const Answer &answer)
{
    qint64 time = startNs;
    for (const Piece &piece : answer) {
        // Delays add up: from 100 ms, pieces of 5 and 20 arrive at 105 and 125.
        time += piece.delayMs * Clock::NsPerMs;
        const QByteArray bytes = piece.bytes;
        m_pass.atNs(time, [this, bytes] {
            if (bytes.isEmpty())
                m_line.raiseEvent(CommEvents::comEvReceive); // yet nothing to read
            else
                m_line.deliver(bytes);
        });
    }
}
