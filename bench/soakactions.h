#pragma once

// What the soak does next, chosen at random: a command of the catalogue with
// what the operator typed (now and then something the unit must refuse), a
// card put in or taken out at the unit, and a fault for the unit to strike with.

#include "sim/faultscript.h"

#include <QByteArray>
#include <QString>

#include <random>

// One action of the soak: a command from the catalogue with what the
// operator typed, or a card put in or taken out at the unit.
struct Action {
    enum Kind { Command, InsertCard, RemoveCard } kind = Command;
    QByteArray entry;
    QString parameter;
    QString writeData;
    int holdMs = 0; // a holding command: how long the unit holds the card
    QString describe() const;
};

class Dice {
public:
    explicit Dice(quint64 seed) : m_random(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    QString printable(int length);
    QString hexByte() { return QStringLiteral("%1").arg(below(256), 2, 16, QLatin1Char('0')).toUpper(); }

private:
    std::mt19937_64 m_random;
};

Action chooseAction(Dice &dice);

// The names of a fault's place and kind ("data", "split").
const char *placeName(FaultPlace place);
const char *kindName(FaultKind kind);
// In words: place, kind, count and a split's gap ("data split 1 gap 120").
QString describeFault(const Fault &fault);

// A fault that the unit can take in its BCC mode, at a place it can strike.
Fault chooseFault(Dice &dice, quint8 bccMode, int gapMaxMs);
