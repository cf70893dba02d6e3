#pragma once

#include <QString>
#include <QStringList>

// The candidate closest to a word that matched none of them (fewest letters
// to change, add or remove, capitals and small letters alike), so that an
// error can say what was probably meant. Empty when there are no candidates.
QString nearestName(const QString &word, const QStringList &candidates);
