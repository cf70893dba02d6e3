#pragma once

// The card unit's inner working: a card with three tracks that moves between
// the front slot, the inside and the two holding places, the unit's switches
// (coercivity, shutter, smart card contacts, Operation Prohibit) and a small
// EEPROM. execute() carries out one command text and says what the unit sends
// back. The model has no clock and no thread of its own: the caller passes the
// time and keeps it behind its lock. sim/README.md documents the commands.

#include <QByteArray>
#include <QString>

#include <array>

enum class CardPosition {
    Absent,    // no card in the unit (also after leaving by the rear)
    Front,     // at the front slot, free to be taken
    Inside,    // inside the unit
    HoldFront, // held at the front
    HoldRear,  // held at the rear
};

enum class Coercivity { LoCo1, LoCo2, HiCo };

// Error codes that a "DA" frame carries as "E" and two digits.
enum class UnitError {
    UnknownCommand = 1,
    BadParameter = 2,
    NoCard = 3,          // no card, or not where the command needs it
    Prohibited = 4,      // Operation Prohibit is on
    EepromClosed = 5,
    NotWriting = 6,      // EEPROM Write outside Write Start ... Write End
    WrongPassword = 7,
    SmartCardNotSet = 8,
};

// What the unit sends back for a command: nothing beyond ACK, or a data frame
// with a response code and data.
struct UnitAnswer {
    bool hasData = false;
    QByteArray code; // "DR", "DW", "DH", "DA" or "DE"
    QByteArray data;

    static UnitAnswer none() { return {}; }
    static UnitAnswer frame(const QByteArray &code, const QByteArray &data) { return {true, code, data}; }
    static UnitAnswer error(UnitError error);
    QByteArray text() const { return code + data; } // what goes between STX and ETX
};

class UnitModel {
public:
    static constexpr int EepromSize = 256;
    static constexpr std::array<int, 3> TrackCapacity = {{79, 40, 107}};
    static constexpr const char *SmartCardResetAnswer = "3B021450";

    UnitModel(const std::array<QByteArray, 3> &sampleTracks, const QByteArray &password, bool cardInside);

    // Carries out one command text (code and parameter) at the time nowMs.
    UnitAnswer execute(const QByteArray &command, qint64 nowMs);

    // Control actions of the person at the unit. They return false, with the
    // reason in *reason, when there is nothing to do.
    bool insertCard(QString *reason = nullptr); // a card with the sample data, taken inside
    bool removeCard(QString *reason = nullptr); // the card taken away, wherever it is

    // The holding time: when it ends (-1 when none runs), and its end. tick()
    // returns true when the holding time ended and the card was moved.
    qint64 holdDeadlineMs() const { return holdDeadline; }
    bool tick(qint64 nowMs);

    CardPosition position() const { return card; }
    const std::array<QByteArray, 3> &tracks() const { return cardTracks; }
    // The one-character position code of "DH" frames and the status form.
    static char positionCode(CardPosition position);
    // The data of a "DH" frame for the card's position now.
    QByteArray holdingEventData() const { return QByteArray(1, positionCode(card)); }

    // The data of the Status Check answer: "S" and seven state characters.
    QByteArray statusData() const;
    // The state in words, for people.
    QString describe() const;

private:
    bool cardInTransport() const;
    void moveCard(CardPosition to);
    void moveToEndPosition();
    QByteArray joinedTracks() const;

    UnitAnswer readCard(bool fromFront);
    UnitAnswer writeCard(bool fromFront, const QByteArray &parameter);
    UnitAnswer startHolding(const QByteArray &parameter, CardPosition afterwards, qint64 nowMs);
    UnitAnswer eepromRead(const QByteArray &parameter) const;
    UnitAnswer eepromWrite(const QByteArray &parameter);
    void reset();

    std::array<QByteArray, 3> sampleTracks;
    QByteArray password;

    CardPosition card = CardPosition::Inside;
    std::array<QByteArray, 3> cardTracks;
    CardPosition endPosition = CardPosition::Inside; // where a card goes after read or write
    Coercivity coercivity = Coercivity::HiCo;
    bool shutterOpen = false;
    bool contactsSet = false; // smart card contacts on the card
    bool prohibited = false;
    bool eepromOpen = false;
    bool eepromWriting = false;
    std::array<quint8, EepromSize> eeprom;

    qint64 holdDeadline = -1;
    CardPosition holdAfterwards = CardPosition::Inside;
};
