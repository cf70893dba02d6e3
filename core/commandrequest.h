#pragma once

// A command by identity: its catalogue entry, the bytes of its parameter and
// the tracks of its write data. The window builds one from its boxes, the
// runner from a step of its sequence; the port session frames it. Nothing on
// the way turns it into display text and back.

#include "core/catalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct CommandRequest {
    const CatalogueEntry *entry = nullptr; // never a header line
    QByteArray parameter;     // for an entry that takes the parameter box
    QList<QByteArray> tracks; // for an entry that takes write data; an empty track is not written
};

// The command text: the entry's code followed by its parameter, or by its
// tracks joined by DataSeparator, empty tracks at the end left off. The
// empty text for a request without an entry.
QByteArray CommandText(const CommandRequest &request, const QByteArray &DataSeparator);

// The request for an entry (never a header line) with the texts of the
// window's parameter box and write-data box, as MakeCommand reads them: only
// the box the entry takes, its lines (at CR LF) the tracks. False when a
// character of that box has no 8-bit code, with *failure the text of the
// failure box that says so; *request is then unchanged.
bool RequestFromBoxes(const CatalogueEntry &entry, const QString &parameterText, const QString &writeDataText,
                      CommandRequest *request, QString *failure = nullptr);
