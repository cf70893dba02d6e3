/*
 * Shows failures and notices through one helper, which blocks its caller until the operator closes
 * the box.
 */
#include "ui/windowboxes.h"

#include <QMessageBox>

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(icon, title, shown, QMessageBox::Ok, parent);
    // Without this, Qt could take a text that looks like markup for rich text and hide its tags.
    box.setTextFormat(Qt::PlainText);
    box.exec(); // the result of a box is never used
}

} // namespace

WindowBoxes::WindowBoxes(QWidget *parent) : m_parent(parent) {}

void WindowBoxes::showFailure(const QString &description)
{
    showBox(m_parent, QMessageBox::Critical, QStringLiteral("Warning"), description);
}

void WindowBoxes::showNotice(const QString &title, const QString &text)
{
    showBox(m_parent, QMessageBox::Warning, title, text);
}
