#pragma once

// Reading single values out of a YAML tree (yaml-cpp) for the sequence
// parser: each either returns the value or ends the parse with a failure
// that names its place in the file and what the value should have been.

#include <yaml-cpp/yaml.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Ends a parse with an error at a place in the file (a null mark: no place).
struct ParseFailure {
    YAML::Mark mark;
    QString message;
};

[[noreturn]] void fail(const YAML::Mark &mark, const QString &message);
[[noreturn]] void failWithoutPlace(const QString &message);

QString quoted(const QString &text);
// "; did you mean "steps"?" for the candidate nearest the word, or nothing.
QString didYouMean(const QString &word, const QStringList &candidates);

// A scalar, or the failure naming what it should have been.
QString scalar(const YAML::Node &node, const QString &what);
// A text that goes on the line: every character must have an 8-bit code.
QByteArray eightBit(const YAML::Node &node, const QString &what);
int integer(const YAML::Node &node, const QString &what, int min, int max);
// "500" (milliseconds), "500ms", "2s", "1.5s"; at most maxMs.
int duration(const YAML::Node &node, const QString &what, int maxMs);
// A regular expression (QRegularExpression) that compiles.
QString pattern(const YAML::Node &node, const QString &what);
// A map whose keys are all among those allowed, each once.
void checkKeys(const YAML::Node &map, const QStringList &allowed, const QString &what);
