/*
 * Plays the card unit behind the protocol: it takes the text of a command, changes the card,
 * EEPROM and mode state, and returns the answer. execute() finds the code, checks the parameter,
 * the prohibition and the state the command needs, then sets plain flags or hands over to a
 * helper. Once constructed, the card moves through moveCard(), which keeps the holding time, the
 * contacts and the tracks in step with its position. Time comes in from the caller, so a holding
 * time runs out only when tick() is called.
 */
#include "sim/unitmodel.h"

#include "core/controlcharacters.h"

#include <QStringList>

namespace {

// Command codes that take a parameter; every other code takes none.
bool takesParameter(const QByteArray &code)
{
    return code == "CWC" || code == "CWG" || code == "CIR" || code == "CIS" || code == "EO"
           || code == "ER" || code == "EW";
}

// The codes that Operation Prohibit refuses: everything that moves or reads a
// card or changes how it is handled.
bool isCardCommand(const QByteArray &code)
{
    // CP is left out so that repeating it is no error, and RS stays allowed because reset() is
    // what lifts the prohibition.
    return (code.startsWith('C') && code != "CP") || code == "ST" || code.startsWith("HC") || code.startsWith("IC");
}

// execute() needs a branch for each code here: one without a branch would fall through to the
// EEPROM part and end up treated as ED.
const QByteArray knownCodes[] = {
    "CRC", "CWC", "CP", "RS", "AP", "CEF", "CER", "CEMF", "CEMR", "CHF", "CHR", "CHS", "CHMF",
    "CHMR", "CIR", "CIS", "ST", "HCL", "HCM", "HCH", "ICS", "ICR", "CRG", "CWG", "EO", "EC",
    "ER", "EE", "EW", "ED",
};

// No code is the beginning of another, so the first that the text begins with
// is the one.
QByteArray codeOf(const QByteArray &command)
{
    for (const QByteArray &code : knownCodes) {
        if (command.startsWith(code))
            return code;
    }
    return {};
}

// Two hex digits (either case) to a byte.
bool parseHexByte(const QByteArray &text, quint8 *value)
{
    if (text.size() != 2)
        return false;
    bool ok = false;
    const int parsed = text.toInt(&ok, 16);
    // toInt() takes a sign, so "+5" would otherwise pass as 5 with the right length.
    if (!ok || text.contains('+') || text.contains('-') || text.contains(' '))
        return false;
    *value = quint8(parsed);
    return true;
}

QByteArray hexByte(quint8 value)
{
    return QByteArray::number(value, 16).rightJustified(2, '0').toUpper();
}

// A holding time in decimal seconds: one or two digits, optionally a point and
// one digit, more than zero. The result in milliseconds, or -1.
qint64 parseHoldingTime(const QByteArray &text)
{
    // "2.5" splits into "2" and "5" and gives 2 * 1000 + 5 * 100 = 2500 ms; "99.9" is the longest
    // time. "100", ".5", "5." and "0.0" all give -1.
    const qsizetype point = text.indexOf('.');
    const QByteArray whole = point < 0 ? text : text.left(point);
    const QByteArray tenths = point < 0 ? QByteArray() : text.mid(point + 1);
    auto allDigits = [](const QByteArray &part) {
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    };
    if (whole.isEmpty() || whole.size() > 2 || !allDigits(whole))
        return -1;
    if (point >= 0 && (tenths.size() != 1 || !allDigits(tenths)))
        return -1;
    const qint64 ms = whole.toLongLong() * 1000 + (tenths.isEmpty() ? 0 : (tenths.at(0) - '0') * 100);
    return ms > 0 ? ms : -1;
}

const char *positionWords(CardPosition position)
{
    switch (position) {
    case CardPosition::Absent:
        return "no card";
    case CardPosition::Front:
        return "card at the front";
    case CardPosition::Inside:
        return "card inside";
    case CardPosition::HoldFront:
        return "card held at the front";
    case CardPosition::HoldRear:
        return "card held at the rear";
    }
    return "?";
}

} // namespace

UnitAnswer UnitAnswer::error(UnitError error)
{
    // The number is padded to two digits, so an error of value 7 would go out as E07.
    return frame("DA", 'E' + QByteArray::number(int(error)).rightJustified(2, '0'));
}

UnitModel::UnitModel(const std::array<QByteArray, 3> &sampleTracks, const QByteArray &password,
                     bool cardInside)
    : sampleTracks(sampleTracks), password(password),
      card(cardInside ? CardPosition::Inside : CardPosition::Absent)
{
    if (cardInside)
        cardTracks = sampleTracks;
    // Filled here and not in reset(), so written bytes survive an RS command.
    eeprom.fill(0xFF); // an erased EEPROM
}

UnitAnswer UnitModel::execute(const QByteArray &command, qint64 nowMs)
{
    const QByteArray code = codeOf(command);
    if (code.isEmpty())
        return UnitAnswer::error(UnitError::UnknownCommand);
    const QByteArray parameter = command.mid(code.size());
    // Comes before the prohibition, so a surplus parameter gives BadParameter even when the
    // command would be refused anyway.
    if (!takesParameter(code) && !parameter.isEmpty())
        return UnitAnswer::error(UnitError::BadParameter);
    if (prohibited && isCardCommand(code))
        return UnitAnswer::error(UnitError::Prohibited);

    if (code == "CRC")
        return readCard(false);
    if (code == "CRG")
        return readCard(true);
    if (code == "CWC")
        return writeCard(false, parameter);
    if (code == "CWG")
        return writeCard(true, parameter);
    if (code == "AP")
        return UnitAnswer::frame("DA", statusData());
    if (code == "CP") {
        prohibited = true;
        return UnitAnswer::none();
    }
    if (code == "RS") {
        reset();
        return UnitAnswer::none();
    }

    // Ejects move a card that is in the unit.
    if (code == "CEF" || code == "CER" || code == "CEMF" || code == "CEMR") {
        if (card == CardPosition::Absent)
            return UnitAnswer::error(UnitError::NoCard);
        if (code == "CEF")
            moveCard(CardPosition::Front);
        else if (code == "CER")
            moveCard(CardPosition::Absent);
        else if (code == "CEMF")
            moveCard(CardPosition::HoldFront);
        else
            moveCard(CardPosition::HoldRear);
        return UnitAnswer::none();
    }
    // Card end positions: where the card goes after a read or a write.
    if (code == "CHF" || code == "CHR" || code == "CHS" || code == "CHMF" || code == "CHMR") {
        // Nothing moves now: the position is kept for later reads and writes, and no card needs to
        // be in the unit.
        if (code == "CHF")
            endPosition = CardPosition::Front;
        else if (code == "CHR")
            endPosition = CardPosition::Absent; // out by the rear
        else if (code == "CHS")
            endPosition = CardPosition::Inside;
        else if (code == "CHMF")
            endPosition = CardPosition::HoldFront;
        else
            endPosition = CardPosition::HoldRear;
        return UnitAnswer::none();
    }
    // CIR and CIS differ only in where tick() puts the card when the time is over: out by the
    // rear, or inside.
    if (code == "CIR")
        return startHolding(parameter, CardPosition::Absent, nowMs);
    if (code == "CIS")
        return startHolding(parameter, CardPosition::Inside, nowMs);
    if (code == "ST") {
        shutterOpen = true;
        return UnitAnswer::none();
    }
    if (code == "HCL" || code == "HCM" || code == "HCH") {
        coercivity = code == "HCL" ? Coercivity::LoCo1 : code == "HCM" ? Coercivity::LoCo2 : Coercivity::HiCo;
        return UnitAnswer::none();
    }
    if (code == "ICS") {
        if (!cardInTransport())
            return UnitAnswer::error(UnitError::NoCard);
        // This also ends a running holding time, so tick() cannot carry the card off the contacts
        // later.
        moveCard(CardPosition::Inside);
        contactsSet = true;
        return UnitAnswer::none();
    }
    if (code == "ICR") {
        // The flag implies a card inside, because moveCard() clears it for every other position,
        // so the card itself needs no test.
        if (!contactsSet)
            return UnitAnswer::error(UnitError::SmartCardNotSet);
        return UnitAnswer::frame("DR", SmartCardResetAnswer);
    }

    // EEPROM
    if (code == "EO") {
        // A wrong password leaves an EEPROM that is already open as it was.
        if (parameter != password)
            return UnitAnswer::error(UnitError::WrongPassword);
        eepromOpen = true;
        return UnitAnswer::none();
    }
    if (code == "EC") {
        eepromOpen = false;
        // Cleared with the open flag, so the next EO starts without write permission and needs a
        // new EE.
        eepromWriting = false;
        return UnitAnswer::none();
    }
    // Only ER, EE, EW and ED get this far, as the other codes have returned by now; one test
    // guards all four.
    if (!eepromOpen)
        return UnitAnswer::error(UnitError::EepromClosed);
    if (code == "ER")
        return eepromRead(parameter);
    if (code == "EE") {
        eepromWriting = true;
        return UnitAnswer::none();
    }
    if (code == "EW")
        return eepromWrite(parameter);
    // ED, the last code left
    eepromWriting = false;
    return UnitAnswer::none();
}

bool UnitModel::insertCard(QString *reason)
{
    if (card != CardPosition::Absent) {
        if (reason)
            *reason = QStringLiteral("a card is already in the unit");
        return false;
    }
    // Each insertion brings a fresh sample card; what was written to the one before is gone.
    cardTracks = sampleTracks;
    moveCard(CardPosition::Inside);
    return true;
}

bool UnitModel::removeCard(QString *reason)
{
    if (card == CardPosition::Absent) {
        if (reason)
            *reason = QStringLiteral("there is no card to remove");
        return false;
    }
    moveCard(CardPosition::Absent);
    return true;
}

bool UnitModel::tick(qint64 nowMs)
{
    // nowMs has to come from the same clock as in execute(). With CIR2.5 at 1000 the deadline is
    // 3500: 3499 gives false, 3500 moves the card and gives true once, since the deadline is then
    // -1.
    if (holdDeadline < 0 || nowMs < holdDeadline)
        return false;
    moveCard(holdAfterwards); // also ends the holding time
    return true;
}

char UnitModel::positionCode(CardPosition position)
{
    switch (position) {
    case CardPosition::Absent:
        return '0';
    case CardPosition::Front:
        return '1';
    case CardPosition::Inside:
        return '2';
    case CardPosition::HoldFront:
        return '3';
    case CardPosition::HoldRear:
        return '4';
    }
    return '?';
}

QByteArray UnitModel::statusData() const
{
    // Each character has a fixed place. A card inside just after a reset reads "S22HC000": card
    // and end position 2, Hi-Co, shutter closed, EEPROM closed, not prohibited, contacts not set.
    QByteArray status = "S";
    status += positionCode(card);
    status += positionCode(endPosition);
    status += coercivity == Coercivity::LoCo1 ? 'L' : coercivity == Coercivity::LoCo2 ? 'M' : 'H';
    status += shutterOpen ? 'O' : 'C';
    status += !eepromOpen ? '0' : eepromWriting ? '2' : '1';
    status += prohibited ? '1' : '0';
    status += contactsSet ? '1' : '0';
    return status;
}

QString UnitModel::describe() const
{
    QStringList parts;
    parts << QLatin1String(positionWords(card));
    if (holdDeadline >= 0)
        parts << QStringLiteral("holding, then %1").arg(QLatin1String(
                     holdAfterwards == CardPosition::Absent ? "out by the rear" : "inside"));
    // Indexed by the enumerator's value, so the words must stay in the order of CardPosition;
    // Absent as an end position means out by the rear.
    const char *endWords[] = {"rear", "front", "inside", "hold front", "hold rear"};
    parts << QStringLiteral("end position %1").arg(QLatin1String(endWords[int(endPosition)]));
    parts << QStringLiteral("coercivity %1")
                 .arg(QLatin1String(coercivity == Coercivity::LoCo1   ? "Lo-Co 1"
                                    : coercivity == Coercivity::LoCo2 ? "Lo-Co 2"
                                                                      : "Hi-Co"));
    parts << QStringLiteral("shutter %1").arg(QLatin1String(shutterOpen ? "open" : "closed"));
    parts << QStringLiteral("EEPROM %1")
                 .arg(QLatin1String(!eepromOpen ? "closed" : eepromWriting ? "open for writing" : "open"));
    if (prohibited)
        parts << QStringLiteral("operation prohibited");
    if (contactsSet)
        parts << QStringLiteral("smart card set");
    return parts.join(QStringLiteral(", "));
}

bool UnitModel::cardInTransport() const
{
    // Front is left out: a card there can be read or written only through CRG or CWG.
    return card == CardPosition::Inside || card == CardPosition::HoldFront || card == CardPosition::HoldRear;
}

void UnitModel::moveCard(CardPosition to)
{
    card = to;
    holdDeadline = -1;
    if (to != CardPosition::Inside)
        contactsSet = false;
    if (to == CardPosition::Absent)
        cardTracks = {};
}

void UnitModel::moveToEndPosition()
{
    moveCard(endPosition);
}

QByteArray UnitModel::joinedTracks() const
{
    // Both separators are present even when tracks are empty, so a track is known by its place.
    return cardTracks[0] + ControlCharacter::US + cardTracks[1] + ControlCharacter::US + cardTracks[2];
}

UnitAnswer UnitModel::readCard(bool fromFront)
{
    // Read insert Front also takes a card from the front slot.
    if (fromFront ? card == CardPosition::Absent : !cardInTransport())
        return UnitAnswer::error(UnitError::NoCard);
    // Joined before the move, because an end position of Absent clears the tracks.
    const QByteArray data = joinedTracks();
    moveToEndPosition();
    return UnitAnswer::frame("DR", data);
}

UnitAnswer UnitModel::writeCard(bool fromFront, const QByteArray &parameter)
{
    if (fromFront ? card == CardPosition::Absent : !cardInTransport())
        return UnitAnswer::error(UnitError::NoCard);
    // A parameter of US and ";1?" splits into an empty field and ";1?": the first track stays, the
    // second is replaced. The limit of three fields keeps the index within the tracks.
    const QList<QByteArray> fields = parameter.split(ControlCharacter::US);
    if (parameter.isEmpty() || fields.size() > 3)
        return UnitAnswer::error(UnitError::BadParameter);
    // Check every field before writing any: a refused write changes nothing.
    for (int track = 0; track < fields.size(); ++track) {
        if (fields[track].size() > TrackCapacity[track])
            return UnitAnswer::error(UnitError::BadParameter);
        for (char c : fields[track]) {
            if (uchar(c) < 0x20 || uchar(c) > 0x7E)
                return UnitAnswer::error(UnitError::BadParameter);
        }
    }
    // An empty field leaves its track as it was.
    for (int track = 0; track < fields.size(); ++track) {
        if (!fields[track].isEmpty())
            cardTracks[track] = fields[track];
    }
    // Taken before the move, as in a read; it holds all three tracks, including those the command
    // left alone.
    const QByteArray readBack = joinedTracks();
    moveToEndPosition();
    return UnitAnswer::frame("DW", readBack);
}

UnitAnswer UnitModel::startHolding(const QByteArray &parameter, CardPosition afterwards, qint64 nowMs)
{
    const qint64 ms = parseHoldingTime(parameter);
    if (ms < 0)
        return UnitAnswer::error(UnitError::BadParameter);
    if (card == CardPosition::Absent)
        return UnitAnswer::error(UnitError::NoCard);
    moveCard(CardPosition::HoldFront);
    // Set after moveCard(), which would otherwise wipe the new deadline.
    holdDeadline = nowMs + ms;
    holdAfterwards = afterwards;
    return UnitAnswer::none();
}

UnitAnswer UnitModel::eepromRead(const QByteArray &parameter) const
{
    quint8 address = 0;
    if (!parseHexByte(parameter, &address))
        return UnitAnswer::error(UnitError::BadParameter);
    // ER1f on an erased EEPROM gives "1F,FF": the address comes back in capitals.
    return UnitAnswer::frame("DE", hexByte(address) + ',' + hexByte(eeprom[address]));
}

UnitAnswer UnitModel::eepromWrite(const QByteArray &parameter)
{
    if (!eepromWriting)
        return UnitAnswer::error(UnitError::NotWriting);
    const QList<QByteArray> parts = parameter.split(',');
    quint8 address = 0;
    quint8 value = 0;
    if (parts.size() != 2 || !parseHexByte(parts[0], &address) || !parseHexByte(parts[1], &value))
        return UnitAnswer::error(UnitError::BadParameter);
    // EW1F,0A stores 0x0A at 0x1F; nothing is stored until both halves have parsed as exactly two
    // digits.
    eeprom[address] = value;
    return UnitAnswer::none();
}

void UnitModel::reset()
{
    // The modes return to fixed values, while the card, its tracks, the EEPROM bytes and the
    // password stay.
    prohibited = false;
    eepromOpen = false;
    eepromWriting = false;
    contactsSet = false;
    shutterOpen = false;
    coercivity = Coercivity::HiCo;
    endPosition = CardPosition::Inside;
    holdDeadline = -1; // a held card stays where it is
}
