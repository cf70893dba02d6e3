/*
 * Turns random draws into the steps of a soak run: a card move or a catalogue command with its
 * typed data, and separately a fault, each with a wording for the printed report. The draws come
 * from the Dice passed in, whose state moves on with each one. Adding, dropping or reordering a
 * draw therefore changes what a given seed produces from there on.
 */
#include "bench/soakactions.h"

#include "core/catalogue.h"

#include <QList>
#include <QStringList>

const char *placeName(FaultPlace place)
{
    // With no default case, a compiler can warn when a new place is not listed; until then it
    // would read as "data".
    switch (place) {
    case FaultPlace::Enq:
        return "enq";
    case FaultPlace::Frame:
        return "frame";
    case FaultPlace::Eot:
        return "eot";
    case FaultPlace::DataFrame:
        break;
    }
    return "data";
}

const char *kindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::NoAnswer:
        return "noanswer";
    case FaultKind::Nak:
        return "nak";
    case FaultKind::Can:
        return "can";
    case FaultKind::Dle:
        return "dle";
    case FaultKind::BadBcc:
        return "badbcc";
    case FaultKind::SplitBlock:
        return "split";
    case FaultKind::LowerHex:
        return "lowerhex";
    case FaultKind::NoFinalCr:
        return "nocr";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::HangUp:
        break;
    }
    return "hangup";
}

QString Action::describe() const
{
    if (kind == InsertCard)
        return QStringLiteral("insert card");
    if (kind == RemoveCard)
        return QStringLiteral("remove card");
    QString text = QString::fromLatin1(entry);
    if (!parameter.isEmpty())
        text += QStringLiteral(" [") + parameter + QLatin1Char(']');
    // Line breaks between tracks are shown as a bar so that the description stays on one line.
    if (!writeData.isEmpty())
        text += QStringLiteral(" [") + QString(writeData).replace(QLatin1String("\r\n"), QLatin1String("|")) + QLatin1Char(']');
    return text;
}

QString Dice::printable(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(char16_t(0x20 + below(0x5F)));
    // below(0x5F) gives 0 to 0x5E, so the characters run from 0x20 (space) to 0x7E (tilde).
    return text;
}

Action chooseAction(Dice &dice)
{
    Action action;
    // Commands move the card out of the unit now and then; a person puts it
    // back more often than they take it away, so that the reads and writes
    // find a card often enough.
    if (dice.chance(0.06)) {
        // Of all actions about 4.8% insert a card (0.06 x 0.8) and 1.2% remove one.
        action.kind = dice.chance(0.8) ? Action::InsertCard : Action::RemoveCard;
        return action;
    }
    QList<const CatalogueEntry *> commands;
    // The pointers outlive this loop, so Catalogue() has to return a lasting list, not a
    // temporary.
    for (const CatalogueEntry &entry : Catalogue()) {
        if (!IsHeaderLine(entry.text))
            commands.append(&entry);
    }
    // below() needs at least 1, so the catalogue must hold an entry that is not a header line.
    const CatalogueEntry &entry = *commands.at(dice.below(int(commands.size())));
    action.entry = entry.text;
    const QByteArray code = entry.code;
    if (entry.source == ParameterSource::WriteDataBox) {
        // One to three tracks; now and then one too long for its track.
        QStringList tracks;
        const int count = 1 + dice.below(3);
        // A usual track has 0 to 29 characters, so empty ones occur; about one in ten has 120.
        for (int i = 0; i < count; ++i)
            tracks << dice.printable(dice.chance(0.1) ? 120 : dice.below(30));
        action.writeData = tracks.join(QLatin1String("\r\n"));
    } else if (code == "CIR" || code == "CIS") {
        static const char *const times[] = {"0.3", "0.5", "1", "0.8", "x"};
        action.parameter = QString::fromLatin1(times[dice.below(5)]);
        // "0.5" becomes 500 ms. "x" does not parse and gives 0, so no holding time is waited for.
        const double seconds = action.parameter.toDouble();
        action.holdMs = int(seconds * 1000);
    } else if (code == "EO") {
        action.parameter = dice.chance(0.8) ? QStringLiteral("0000") : QStringLiteral("1234");
    } else if (code == "ER") {
        // "ZZ" is not a hex byte; likewise the EW case below sometimes sends three fields in place
        // of two.
        action.parameter = dice.chance(0.9) ? dice.hexByte() : QStringLiteral("ZZ");
    } else if (code == "EW") {
        action.parameter = dice.chance(0.9) ? dice.hexByte() + QLatin1Char(',') + dice.hexByte() : QStringLiteral("1,2,3");
    }
    return action;
}

QString describeFault(const Fault &fault)
{
    QString text = QStringLiteral("%1 %2 %3").arg(QLatin1String(placeName(fault.place)),
                                                  QLatin1String(kindName(fault.kind))).arg(fault.count);
    if (fault.kind == FaultKind::SplitBlock)
        text += QStringLiteral(" gap %1").arg(fault.gapMs);
    return text;
}

Fault chooseFault(Dice &dice, quint8 bccMode, int gapMaxMs)
{
    // The kinds drawn for whichever place came up. BadBcc, LowerHex and NoFinalCr are left out
    // because they are chosen only for the data frame, and HangUp has its own draw.
    static const FaultKind anywhere[] = {FaultKind::NoAnswer, FaultKind::Nak, FaultKind::Can, FaultKind::Dle,
                                         FaultKind::SplitBlock, FaultKind::Garbage};
    Fault fault;
    fault.count = 1 + dice.below(3);
    // The cast relies on the four places being numbered 0 to 3.
    fault.place = FaultPlace(dice.below(4));
    // A pulled cable now and then.
    if (dice.chance(0.04)) {
        fault.kind = FaultKind::HangUp;
        // Overrides the count of 1 to 3 drawn above; the place stays as drawn.
        fault.count = 1;
        return fault;
    }
    if (fault.place == FaultPlace::DataFrame && dice.chance(0.5)) {
        // In mode 2 half of these faults are BadBcc and a quarter each LowerHex and NoFinalCr; in
        // another mode they are all BadBcc.
        if (bccMode == 2 && dice.chance(0.5))
            fault.kind = dice.chance(0.5) ? FaultKind::LowerHex : FaultKind::NoFinalCr;
        else
            fault.kind = FaultKind::BadBcc;
        return fault;
    }
    fault.kind = anywhere[dice.below(6)];
    // The + 1 lets the longest gap itself come up: 200 gives 0 to 200, and 0 gives 0.
    if (fault.kind == FaultKind::SplitBlock)
        fault.gapMs = dice.below(gapMaxMs + 1);
    return fault;
}
