#pragma once

// A simulated card reader/writer unit on a pseudo-terminal: the unit's side of
// the line protocol, a small unit model and fault injection. The unit runs on a
// thread of its own and talks to the tool only through the pty, as a real unit
// would. Every public member is safe to call from any thread. sim/README.md
// describes the unit's behaviour.
//
// This is the front that the tool, the tests and the program use; behind it
// the unit's state (unitstate.h), its faults (faultqueue.h), its transcript
// (unittranscript.h) and its line thread (unitline.h).

#include "sim/fault.h"
#include "sim/unitconfig.h"
#include "sim/unittranscript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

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
    // call back into the unit. UnitTranscript::format() prints entries.
    void setTranscriptListener(std::function<void(const TranscriptEntry &)> listener);

private:
    std::unique_ptr<SimulatedUnitPrivate> d;
};
