#pragma once

// The files a test lays out and reads back.

#include <QByteArray>
#include <QString>

// Writes the whole of contents to path, flushed; false when any of it failed.
bool writeFileContents(const QString &path, const QByteArray &contents);

// What the file holds; "(cannot be read)" when it cannot be opened.
QByteArray contentsOf(const QString &path);

// Writes an input the test cannot go on without (a sequence, a trace) as
// name in folder and gives its path; a failure ends the test program.
QString writeInput(const QString &folder, const QString &name, const QByteArray &contents);
