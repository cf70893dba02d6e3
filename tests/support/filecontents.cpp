/*
 * Writes and reads whole files for tests, showing failure by a return value or by ending the
 * program.
 */
#include "tests/support/filecontents.h"

#include <QDir>
#include <QFile>

bool writeFileContents(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // Without the flush, an error in writing out the buffered bytes would not reach the result.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

QString writeInput(const QString &folder, const QString &name, const QByteArray &contents)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
