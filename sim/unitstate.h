#pragma once

// What the simulated unit's front and its line thread share: the unit model,
// the framing and reaction delay (which callers change while the unit runs),
// and the card changes that wait to be announced. Every member takes the
// state's lock, so any thread may call it.

#include "sim/unitconfig.h"
#include "sim/unitmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

// How the unit frames its answers.
struct UnitFraming {
    quint8 bccMode = 1;     // 1 or 2
    bool crAnswers = false; // ACK CR, ACK CR ENQ CR, NAK CR, CAN CR
};

class UnitState {
public:
    // What the person at the unit does with the card.
    enum class CardAction { Insert, Remove };

    // Card changes that wait for the line thread; more are not announced.
    static constexpr int AnnouncementLimit = 16;

    explicit UnitState(const UnitConfig &config);

    // Carries out one command text at nowMs (since the unit started).
    UnitAnswer execute(const QByteArray &command, qint64 nowMs);

    // The card goes in or out, and the change waits to be announced; false,
    // with the reason, when there is nothing to do.
    bool handleCard(CardAction action, QString *reason);
    // The "DH" data of the changes to announce, the end of a holding time at
    // nowMs included; each is handed out once.
    QList<QByteArray> takeCardChanges(qint64 nowMs);
    // When the running holding time ends, or -1.
    qint64 holdDeadlineMs() const;

    UnitFraming framing() const;
    void setBccMode(quint8 mode); // 1 or 2; other values are ignored
    void setCrAnswers(bool on);
    int reactionDelayMs() const;
    void setReactionDelay(int ms); // held to 0..60000

    // The framing, the delay and the model's state in words, for people.
    QString describeFraming() const;
    QString describeModel() const;

private:
    mutable std::mutex mutex;
    UnitModel model;
    UnitFraming currentFraming;
    int delayMs = 0;
    QList<QByteArray> cardChanges;
};
