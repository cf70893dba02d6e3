#include "ui/commandchoice.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>

const QListWidgetItem *CommandChoice::selectedItem() const
{
    const QList<QListWidgetItem *> selected = m_list.selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

const CatalogueEntry *CommandChoice::selectedEntry() const
{
    const QListWidgetItem *item = selectedItem();
    return item ? &Catalogue()[size_t(item->data(CatalogueIndexRole).toInt())] : nullptr;
}

QString CommandChoice::writeDataText() const
{
    // The raw text keeps every character as typed (the plain text would turn
    // a no-break space into a blank); only the box's own line breaks become
    // the CR LF that the command text wants.
    QString text = m_writeData.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

bool CommandChoice::request(const CatalogueEntry &entry, CommandRequest *request, QString *failure) const
{
    return RequestFromBoxes(entry, m_parameter.text(), writeDataText(), request, failure);
}
