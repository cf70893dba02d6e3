#pragma once

// What the operator chose and typed for Send Command: the selected entry of
// the command list, by its place in the catalogue (the item's data), and the
// texts of the parameter box and the write-data box, read as a request by
// identity (core/commandrequest.h).

#include "core/commandrequest.h"

#include <QString>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

class CommandChoice {
public:
    // The data role of a command list item that holds its entry's place in the catalogue.
    static constexpr int CatalogueIndexRole = 0x0100; // Qt::UserRole

    CommandChoice(const QListWidget &list, const QLineEdit &parameter, const QPlainTextEdit &writeData)
        : m_list(list), m_parameter(parameter), m_writeData(writeData)
    {
    }

    // The selected item, or null.
    const QListWidgetItem *selectedItem() const;
    // The selected item's entry, or null (nothing selected).
    const CatalogueEntry *selectedEntry() const;
    // The write-data box's text, its lines ended by CR LF.
    QString writeDataText() const;
    // The entry with what the boxes hold; false with the failure box's text
    // when the box it takes holds a character without an 8-bit code.
    bool request(const CatalogueEntry &entry, CommandRequest *request, QString *failure) const;

private:
    const QListWidget &m_list;
    const QLineEdit &m_parameter;
    const QPlainTextEdit &m_writeData;
};
