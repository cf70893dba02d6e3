#pragma once

// The simulated unit's line: a thread of its own that gathers the host's
// blocks from the channel, hands them to the unit's peer (its protocol, or a
// replay), and paces the answers onto the line at the character time. It also
// closes and reopens the line (hang-up, reconnect), drops what a departed host
// left, lets the peer speak on its own while the line is idle, and records
// every block in the transcript.
//
// start(), stop() and the queries may be called from any thread; hangUp() and
// reconnect() run on the line's thread and wait for it.

#include "sim/actionqueue.h"
#include "sim/unitchannel.h"
#include "sim/unitlinesettings.h"
#include "sim/unitpeer.h"
#include "sim/unittranscript.h"
#include "sim/wakesignal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class UnitLine {
public:
    // The peer is used on the line's thread only, while the line runs.
    UnitLine(const UnitLineSettings &settings, UnitPeer &peer, UnitTranscript &transcript);
    ~UnitLine(); // stops the thread

    UnitLine(const UnitLine &) = delete;
    UnitLine &operator=(const UnitLine &) = delete;

    // Opens the channel and serves the unit on it; false with the reason when
    // the line already runs or the channel does not open.
    bool start(std::unique_ptr<UnitChannel> channel, QString *error);
    void stop();

    bool isRunning() const;
    QString devicePath() const;
    bool isLineUp() const;
    // "not running", or whether the line is up, and its path.
    QString describe() const;

    void hangUp();
    bool reconnect(QString *error);
    // Something waits for the line's thread (a card change).
    void wake() { wakeSignal.wake(); }

private:
    bool begin(std::unique_ptr<UnitChannel> newChannel);
    void end();

    qint64 sinceStartMs(qint64 ns) const { return (ns - startNs) / 1000000; }
    void record(TranscriptEntry::Direction direction, qint64 atNs, const QByteArray &block,
                const QString &note = QString());

    // The line's thread.
    void run();
    void serve();
    void recordPeerNotes();
    qint64 blockGapNs() const;
    bool hostLineMatches(QString *note);
    bool canAnnounce();
    void readAvailable();
    // What was gathered as one, taken block by block (sim/hostblocks.h).
    void handleGathered(const QByteArray &gathered);
    // One block of the host's; firstNs: when its first character came.
    void handleBlock(const QByteArray &block, qint64 firstNs);
    void deliver(const QList<UnitSend> &sends, qint64 notBeforeNs);
    bool sendPaced(const UnitSend &send);
    bool writeByte(char byte);
    // False when the line stops, or its host left meanwhile.
    bool sleepUntil(qint64 deadlineNs);
    // The host left: its exchange and what it did not read are dropped.
    void forgetHost();
    void closeLine(const QString &note);
    bool reopenLine(QString *error);

    const UnitLineSettings settings;
    UnitPeer &protocol;
    UnitTranscript &transcript;

    // Shared with the callers' threads: the line's state behind the mutex,
    // and the control actions (hang-up, reconnect) for the line's thread.
    mutable std::mutex mutex;
    QString path;
    bool lineUp = false;
    std::atomic<qint64> startNs{0};
    ActionQueue controls;

    // The line's thread; its members below are touched by that thread only
    // while it runs.
    std::mutex lifecycle; // start and stop
    std::thread thread;
    std::atomic<bool> stopping{false};
    WakeSignal wakeSignal;
    std::unique_ptr<UnitChannel> channel;
    QByteArray received;
    // When the first characters of received came, one a character: enough
    // for the blocks that can be told apart in it.
    QList<qint64> receivedArrivalsNs;
    qint64 receivedLastNs = 0;
    qint64 lastTrafficNs = 0; // the last character on the line, either way
    bool hostWasPresent = false;
};
