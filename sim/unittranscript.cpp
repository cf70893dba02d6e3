/*
 * Keeps the line's history in a deque bounded by count and by bytes, and turns it into text.
 * Entries join at the back and the oldest leave from the front, with a running byte total adjusted
 * both times. One mutex guards deque, total and listener, and readers get a copy. Entries are
 * stored as given, so a caller passes a block through masked() beforehand.
 */
#include "sim/unittranscript.h"

#include "core/controlcharacters.h"

void UnitTranscript::record(const TranscriptEntry &entry)
{
    Listener notify;
    {
        std::lock_guard<std::mutex> lock(mutex);
        kept.push_back(entry);
        keptBytes += sizeOf(entry);
        // A host that never pauses sends a block of 1 MiB after the other:
        // the bytes are bounded as well as the count. The newest stays.
        while (kept.size() > 1 && (kept.size() > Limit || keptBytes > ByteLimit)) {
            keptBytes -= sizeOf(kept.front());
            kept.pop_front();
        }
        // Copied here and called after the lock is released: the mutex is not recursive, so a
        // listener calling entries() or clear() under it would deadlock.
        notify = listener;
    }
    if (notify)
        notify(entry);
}

QList<TranscriptEntry> UnitTranscript::entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return QList<TranscriptEntry>(kept.begin(), kept.end());
}

void UnitTranscript::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
    keptBytes = 0;
}

qsizetype UnitTranscript::sizeOf(const TranscriptEntry &entry)
{
    // record() adds and later subtracts this same figure, which keeps keptBytes exact.
    return entry.block.size() + entry.note.size() * qsizetype(sizeof(QChar));
}

void UnitTranscript::setListener(Listener newListener)
{
    std::lock_guard<std::mutex> lock(mutex);
    listener = std::move(newListener);
}

QByteArray UnitTranscript::masked(const QByteArray &block)
{
    const QByteArray eepromOpen = ControlCharacter::STX + QByteArray("EO");
    if (!block.startsWith(eepromOpen))
        return block;
    // Four stars whatever the parameter's length: STX EO 12345678 ETX BCC becomes STX EO **** ETX
    // *. Without an ETX the result ends after the stars.
    QByteArray masked = eepromOpen + "****";
    const qsizetype etx = block.lastIndexOf(ControlCharacter::ETX);
    if (etx >= 3) {
        masked += ControlCharacter::ETX;
        masked += QByteArray(block.size() - etx - 1, '*');
    }
    return masked;
}

QString UnitTranscript::format(const QList<TranscriptEntry> &entries)
{
    QString text;
    for (const TranscriptEntry &entry : entries)
        text += formatEntry(entry) + QLatin1Char('\n');
    return text;
}

QString UnitTranscript::formatEntry(const TranscriptEntry &entry)
{
    // "   12.345678 host 02 43 52 43 03 51"
    QString line = QStringLiteral("%1.%2 %3")
                       .arg(entry.timeUs / 1000000, 5)
                       .arg(entry.timeUs % 1000000, 6, 10, QLatin1Char('0'))
                       .arg(entry.direction == TranscriptEntry::HostToUnit ? QLatin1String("host")
                                                                            : QLatin1String("unit"));
    // Through uchar, since a negative char would widen to eight hex digits.
    for (char c : entry.block)
        line += QStringLiteral(" %1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    if (!entry.note.isEmpty())
        line += QStringLiteral("  (%1)").arg(entry.note);
    return line;
}
