/*
 * Works out which outcomes a transcript permits by running the host model again for each way its
 * undecided clock readings could fall. The helpers beside it bring the tool's monitor inserts, the
 * transcript's host blocks and raw bytes into forms that can be compared with those outcomes.
 */
#include "bench/soakoracle.h"

#include "bench/soakhostmodel.h"

QList<SoakOracle::Outcome> SoakOracle::expected(const Input &input)
{
    // Every combination of the readings left open, depth first; a reading
    // beyond those given is taken as false, so a run that used more of them
    // than it was given is tried again both ways.
    QList<Outcome> outcomes;
    QList<QList<bool>> pending = {{}};
    // Runs that only discover another open reading count too: five readings open on every path
    // take 63 runs, six would take 127 and be cut off here.
    constexpr int runLimit = 64;
    int runs = 0;
    while (!pending.isEmpty() && runs < runLimit) {
        const QList<bool> given = pending.takeLast();
        int used = 0;
        const Outcome outcome = RunHostModel(input, given, &used);
        ++runs;
        // Only one reading is added at a time, because its value can change which later readings
        // arise. False is pushed last and so runs first.
        if (used > given.size()) {
            QList<bool> withTrue = given;
            withTrue.append(true);
            pending.append(withTrue);
            QList<bool> withFalse = given;
            withFalse.append(false);
            pending.append(withFalse);
            continue;
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

QList<SoakOracle::MonitorLine> SoakOracle::parseMonitor(const QList<TimedPane::Insert> &inserts)
{
    QList<MonitorLine> lines;
    for (const TimedPane::Insert &insert : inserts) {
        QByteArray text = insert.text;
        if (text.startsWith("\r\n"))
            text.remove(0, 2);
        if (text.startsWith("SD:") || text.startsWith("RD:")) {
            const QByteArray digits = text.mid(3);
            // fromHex skips characters that are not hex digits, so the blanks between byte pairs
            // do no harm.
            lines.append({text.left(3), QByteArray::fromHex(digits)});
        } else {
            lines.append({QByteArray(), text});
        }
    }
    return lines;
}

QByteArray SoakOracle::hostBytes(const QList<TranscriptEntry> &transcript)
{
    QByteArray bytes;
    for (const TranscriptEntry &entry : transcript) {
        if (entry.direction == TranscriptEntry::HostToUnit)
            bytes += entry.block;
    }
    return bytes;
}

QString SoakOracle::hex(const QByteArray &block)
{
    return QString::fromLatin1(block.toHex(' ').toUpper());
}
