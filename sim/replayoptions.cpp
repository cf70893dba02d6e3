/*
 * Turns the option words of a replay into settings and a divergence into one line of text; an
 * unknown word returns false and leaves the setting as it was.
 */
#include "sim/replaypeer.h"

#include "sim/replayblocks.h"

using ReplayBlocks::hex;

bool ReplayOptions::parseMatch(const QString &word, Match *match)
{
    if (word == QLatin1String("exact"))
        *match = Match::Exact;
    else if (word == QLatin1String("role"))
        *match = Match::Role;
    else
        return false;
    return true;
}

bool ReplayOptions::parseAfterDivergence(const QString &word, AfterDivergence *after)
{
    if (word == QLatin1String("silence"))
        *after = AfterDivergence::Silence;
    else if (word == QLatin1String("nak"))
        *after = AfterDivergence::Nak;
    else if (word == QLatin1String("by-command"))
        *after = AfterDivergence::ByCommand;
    else
        return false;
    return true;
}

// A positive traceLine means there was a recorded block to compare with. If that block was the
// unit's, the host spoke out of turn; a recorded hang-up has no bytes, so hex() shows it as
// "nothing".
QString ReplayDivergence::describe() const
{
    const QString where = traceLine > 0 ? QStringLiteral("divergence at block %1 (trace line %2)").arg(blockNumber).arg(traceLine)
                                        : QStringLiteral("divergence at block %1").arg(blockNumber);
    if (traceLine <= 0)
        return QStringLiteral("%1: the host sent %2 after the end of the recording").arg(where, hex(received));
    return QStringLiteral("%1: the host sent %2 where the recording has the %3's %4")
        .arg(where, hex(received), recordedFromUnit ? QStringLiteral("unit") : QStringLiteral("host"), hex(recorded));
}
