#pragma once

// A simulated card reader/writer unit on a pseudo-terminal: the unit's side of
// the line protocol, a small unit model and fault injection. The unit runs on a
// thread of its own and talks to the tool only through the pty, as a real unit
// would. Every public member is safe to call from any thread. sim/README.md
// describes the unit's behaviour.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

struct UnitConfig {
    QByteArray lineSettings = "9600,e,7,1"; // the unit's own line settings
    quint8 bccMode = 1;                     // 1 one character, 2 two hex digits and CR
    bool crAnswers = false;                 // answer ACK CR, ACK CR ENQ CR, NAK CR, CAN CR
    int reactionDelayMs = 5;                // before each answer
    QByteArray password = "0000";           // EEPROM Open password
    std::array<QByteArray, 3> tracks = {{"%B4000123412341234^SAMPLE/CARD^2912?",
                                         ";4000123412341234=2912101?",
                                         ";0123456789?"}};
    bool cardInside = true;                 // a card with the tracks above is inside at start
};

// Where a fault strikes: the unit's answer to ENQ, to the frame, to EOT, or the
// data frame (and its repeats; announced "DH" frames included).
enum class FaultPlace { Enq, Frame, Eot, DataFrame };

enum class FaultKind {
    NoAnswer,     // say nothing
    Nak,          // NAK (NAK CR in the CR variant)
    Can,          // CAN
    Dle,          // DLE
    BadBcc,       // data frame with a wrong BCC
    SplitBlock,   // the block in two pieces, gapMs apart
    LowerHex,     // BCC mode 2: small hex letters in the data frame's BCC
    NoFinalCr,    // BCC mode 2: the data frame's BCC without its CR
    Garbage,      // garbage bytes instead of the answer
    HangUp,       // the line closes, as when a cable is pulled
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    FaultPlace place = FaultPlace::Enq;
    int count = 1;  // strikes this many times, then is spent
    int gapMs = 0;  // SplitBlock: the pause between the pieces
};

struct TranscriptEntry {
    enum Direction { HostToUnit, UnitToHost };
    qint64 timeUs = 0; // monotonic, since the unit started
    Direction direction = HostToUnit;
    QByteArray block;  // EEPROM Open's password shown masked
    // Why a received block went unanswered, or what happened to the line. An
    // entry with an empty block is a note of its own ("line closed").
    QString note;
};

class SimulatedUnitPrivate;

class SimulatedUnit {
public:
    explicit SimulatedUnit(const UnitConfig &config = UnitConfig());
    ~SimulatedUnit(); // stops the unit and closes its pty

    SimulatedUnit(const SimulatedUnit &) = delete;
    SimulatedUnit &operator=(const SimulatedUnit &) = delete;

    // Creates a pty pair and serves the unit on its master side.
    bool start(QString *error = nullptr);
    // Serves the unit on an existing serial device instead, set to the unit's
    // line settings. The line itself then judges the host's settings.
    bool startOnDevice(const QString &device, QString *error = nullptr);
    void stop();
    bool isRunning() const;

    // The path that the tool opens: a stable link to the pty's slave, which
    // stays the same across hangUp() and reconnect().
    QString devicePath() const;

    // The line closes, as when a cable is pulled; reconnect() brings it back.
    void hangUp();
    bool reconnect(QString *error = nullptr);
    bool isLineUp() const;

    // Control actions of the person at the unit. The unit announces each
    // change (ENQ, "DH" frame, EOT) as soon as the line is idle. They return
    // false, with the reason in *reason, when there is nothing to do.
    bool insertCard(QString *reason = nullptr);
    bool removeCard(QString *reason = nullptr);

    void setBccMode(quint8 mode); // 1 or 2; other values are ignored
    void setCrAnswers(bool on);
    void setReactionDelay(int ms);
    // Arms a fault; false, with the reason, for one that cannot strike
    // (a BCC fault anywhere but the data frame, a mode 2 fault in mode 1, a
    // count below 1, a gap out of 0..10000 ms).
    bool armFault(const Fault &fault, QString *reason = nullptr);
    void clearFaults();
    QList<Fault> armedFaults() const;

    // A short description of the unit's state (card, coercivity, EEPROM, faults).
    QString status() const;

    QList<TranscriptEntry> transcript() const;
    void clearTranscript();
    // Called on the unit's thread for each new entry, in order. It must not
    // call back into the unit.
    void setTranscriptListener(std::function<void(const TranscriptEntry &)> listener);
    // The transcript as hex lines, one block a line.
    static QString formatTranscript(const QList<TranscriptEntry> &entries);
    static QString formatTranscriptEntry(const TranscriptEntry &entry);

private:
    std::unique_ptr<SimulatedUnitPrivate> d;
};
