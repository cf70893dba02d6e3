#pragma once

// The simulated unit's transcript: every block on the line in both directions,
// with its time, and notes of what happened to the line. The unit's thread
// records; any thread reads. Also the transcript's printed form and the masking
// of EEPROM Open's password, which whoever compares blocks with the transcript
// applies the same way.

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>

struct TranscriptEntry {
    enum Direction { HostToUnit, UnitToHost };
    qint64 timeUs = 0; // monotonic, since the unit started
    Direction direction = HostToUnit;
    QByteArray block;  // EEPROM Open's password shown masked
    // Why a received block went unanswered, or what happened to the line. An
    // entry with an empty block is a note of its own ("line closed").
    QString note;
};

class UnitTranscript {
public:
    // The newest entries kept, at most Limit of them and ByteLimit bytes of
    // blocks and notes; older ones go first.
    static constexpr std::size_t Limit = 100000;
    static constexpr qsizetype ByteLimit = 4 * 1024 * 1024;

    using Listener = std::function<void(const TranscriptEntry &)>;

    // Adds an entry and tells the listener (outside the lock).
    void record(const TranscriptEntry &entry);
    QList<TranscriptEntry> entries() const;
    void clear();
    // Called on the recording thread for each new entry, in order.
    void setListener(Listener listener);

    // A block as the transcript keeps it: EEPROM Open's parameter and its BCC
    // (which would give away a little of the password) become stars.
    static QByteArray masked(const QByteArray &block);
    // The transcript as hex lines, one block a line.
    static QString format(const QList<TranscriptEntry> &entries);
    static QString formatEntry(const TranscriptEntry &entry);

private:
    mutable std::mutex mutex;
    static qsizetype sizeOf(const TranscriptEntry &entry);

    std::deque<TranscriptEntry> kept;
    qsizetype keptBytes = 0;
    Listener listener;
};
