#include "ui/tracefiledialog.h"

#include <QRegularExpression>

TraceFileDialog::TraceFileDialog(QWidget *parent, const QString &caption, const QString &name,
                                 const QStringList &types)
    : QFileDialog(parent, caption)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // A system dialog asks about the name as typed and Qt adds the suffix
    // after it closed: Qt's own dialog asks about the name with its suffix.
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilters(types);
    selectFile(name);
    setDefaultSuffix(typeSuffix());
    connect(this, &QFileDialog::filterSelected, this, [this] { setDefaultSuffix(typeSuffix()); });
}

QString TraceFileDialog::chosenFile() const
{
    if (result() != QDialog::Accepted)
        return QString();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

void TraceFileDialog::accept()
{
    // The type may have been chosen without the signal (by a program), so the
    // suffix is taken again just before the name is checked.
    setDefaultSuffix(typeSuffix());
    QFileDialog::accept();
}

QString TraceFileDialog::typeSuffix() const
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(selectedNameFilter()).captured(1);
}
