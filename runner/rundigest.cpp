/*
 * Boils a unit's steps down to counts, times and a few kept failures. add() counts each result in
 * a bin by start time, folds a step that ran into the digest for its title, hands a passed one to
 * addRoundTrip() and stores a trimmed copy of a failed one. Hashes map titles and commands to an
 * index into a vector, so the digests stay in order of first appearance.
 */
#include "runner/rundigest.h"

#include <QRegularExpression>

#include <algorithm>

LineTiming lineTimingOf(const CommSettingRecord &line, int charWaitMs)
{
    LineTiming timing;
    // With Bitlength 8, a parity and Stopbit 1 this is 1 + 8 + 1 + 1 = 11 bits, about 1.15 ms a
    // character at 9600 baud. A rate of 0 gives 0 instead of a division by zero.
    const int bits = 1 + int(line.Bitlength) + (line.Parity != 0 ? 1 : 0) + int(line.Stopbit);
    timing.characterMs = line.Baudrate > 0 ? 1000.0 * double(bits) / double(line.Baudrate) : 0.0;
    timing.charWaitMs = charWaitMs;
    return timing;
}

QString stepBaseTitle(const QString &title)
{
    // Anchored at the end, so only the last bracket goes: "Read (a) (2/10)" becomes "Read (a)".
    // Any bracketed ending matches, not just a counter.
    static const QRegularExpression rounds(QStringLiteral(R"( \([^()]*\)$)"));
    QString base = title;
    base.remove(rounds);
    return base;
}

StepRecord UnitDigest::kept(const StepRecord &step)
{
    StepRecord copy = step;
    // The end of the exchange is what stays: of 450 records the first 150 go.
    if (copy.records.size() > FailureEvents)
        copy.records.remove(0, copy.records.size() - FailureEvents);
    // Its own bytes, never a share of a larger buffer.
    for (TraceRecord &record : copy.records)
        record.bytes = QByteArray(record.bytes.constData(), record.bytes.size());
    copy.records.squeeze();
    return copy;
}

void UnitDigest::add(const StepRecord &step)
{
    m_lastMs = std::max(m_lastMs, step.startMs + step.durationMs);
    ResultBin &bin = m_results.at(step.startMs);
    const bool flaky = step.flaky();
    switch (step.kind) {
    case StepRecord::Kind::Lost:
        ++bin.lost;
        break;
    case StepRecord::Kind::NotRun:
        // One NotRun record stands for step.count steps.
        bin.skipped += step.count;
        break;
    case StepRecord::Kind::OpenError:
    case StepRecord::Kind::Step:
        switch (step.status) {
        case StepRecord::Status::Passed:
            ++(flaky ? bin.flaky : bin.passed);
            break;
        case StepRecord::Status::Failed:
            ++bin.failed;
            break;
        case StepRecord::Status::Skipped:
            ++bin.skipped;
            break;
        }
        break;
    }

    // An OpenError is counted in the bins above but gets no row here, and neither does a skipped
    // step.
    if (step.kind == StepRecord::Kind::Step && step.status != StepRecord::Status::Skipped) {
        const QString title = stepBaseTitle(step.title);
        auto found = m_stepIndex.constFind(title);
        size_t index;
        if (found == m_stepIndex.constEnd()) {
            index = m_steps.size();
            m_stepIndex.insert(title, index);
            m_steps.push_back(StepDigest());
            m_steps.back().title = title;
        } else {
            index = found.value();
        }
        StepDigest &digest = m_steps[index];
        ++digest.runs;
        if (step.status == StepRecord::Status::Failed)
            ++digest.failures;
        if (flaky)
            ++digest.flaky;
        digest.times.add(step.durationMs);
        digest.overRun.at(step.startMs).add(step.durationMs);
        if (step.status == StepRecord::Status::Passed)
            addRoundTrip(step);
    }

    if (step.status == StepRecord::Status::Failed) {
        ++m_failuresSeen;
        // Of 12 failures, 1 to 5 stay here and 8 to 12 in m_latestFailures; 6 and 7 are pushed
        // out.
        if (m_firstFailures.size() < FirstFailures) {
            m_firstFailures.append(kept(step));
        } else {
            if (m_latestFailures.size() >= LatestFailures)
                m_latestFailures.removeFirst();
            m_latestFailures.append(kept(step));
        }
    }
}

// A passing exchange's round trip, from its first block to its last, over
// the least the protocol allows for the same blocks: every character its
// time on the line, every block of the unit the quiet that ends it.
void UnitDigest::addRoundTrip(const StepRecord &step)
{
    qint64 firstMs = -1, lastMs = -1;
    qint64 characters = 0, unitBlocks = 0;
    for (const TraceRecord &record : step.records) {
        if (record.direction != TraceRecord::Direction::Sent && record.direction != TraceRecord::Direction::Received)
            continue;
        if (firstMs < 0)
            firstMs = record.timeMs;
        lastMs = record.timeMs;
        characters += record.bytes.size();
        if (record.direction == TraceRecord::Direction::Received)
            ++unitBlocks;
    }
    if (firstMs < 0 || step.command.isEmpty())
        return;
    // 30 characters of 1 ms and one received block with a wait of 20 ms give a bound of 50 ms.
    const double boundMs = double(characters) * m_timing.characterMs + double(unitBlocks * m_timing.charWaitMs);
    const qint64 roundTripMs = lastMs - firstMs;

    auto found = m_commandIndex.constFind(step.command);
    size_t index;
    if (found == m_commandIndex.constEnd()) {
        index = m_commands.size();
        m_commandIndex.insert(step.command, index);
        m_commands.push_back(CommandDigest());
        m_commands.back().command = step.command;
    } else {
        index = found.value();
    }
    CommandDigest &digest = m_commands[index];
    ++digest.exchanges;
    digest.roundTrips.add(roundTripMs);
    // With a bound of 0 there is no ratio; the exchange still counts, so ratioCounts can add up to
    // less than exchanges.
    if (boundMs > 0) {
        const double ratio = double(roundTripMs) / boundMs;
        size_t bin = 0;
        // A ratio equal to a bound goes to the next bin. 60 ms over 50 ms is 1.2 and lands in bin
        // 4 (1.1 up to 1.25); 5.0 or more lands in the last, open one.
        while (bin < CommandDigest::RatioBounds.size() && ratio >= CommandDigest::RatioBounds[bin])
            ++bin;
        ++digest.ratioCounts[bin];
    }
}

void UnitDigest::markInterrupted(qint64 atMs)
{
    ++m_results.at(atMs).interrupted;
}

QList<StepRecord> UnitDigest::keptFailures() const
{
    // This is run order because the latest list starts to fill only once the first one is full.
    return m_firstFailures + m_latestFailures;
}
