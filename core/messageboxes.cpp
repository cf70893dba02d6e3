#include "core/messageboxes.h"

#include <QDebug>

void ShowError(MessageBoxes &boxes, const std::exception &error)
{
    // Errors of this tool carry their description as UTF-8.
    boxes.showFailure(QString::fromUtf8(error.what()));
}

void LogBoxes::showFailure(const QString &description)
{
    qWarning().noquote() << "Warning:" << description;
}

void LogBoxes::showNotice(const QString &title, const QString &text)
{
    qWarning().noquote() << title + QLatin1String(":") << text;
}
