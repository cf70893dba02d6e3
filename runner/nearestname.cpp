/*
 * Picks the candidate with the smallest edit distance to a word, comparing case-folded copies but
 * returning the candidate as it was spelled.
 */
#include "runner/nearestname.h"

#include <QList>

#include <algorithm>

namespace {

// Levenshtein distance with two rows in place of a whole table: previous[j] is the cost of turning
// the first i - 1 characters of a into the first j of b. Two swapped letters cost 2, as in "raed"
// and "read".
int editDistance(const QString &a, const QString &b)
{
    QList<int> previous(b.size() + 1);
    QList<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
        }
        std::swap(previous, current);
    }
    // The last swap put the finished row into previous; with an empty a it still holds the start
    // row, which gives b.size().
    return previous[b.size()];
}

} // namespace

QString nearestName(const QString &word, const QStringList &candidates)
{
    const QString folded = word.toCaseFolded();
    QString best;
    int bestDistance = 0;
    for (const QString &candidate : candidates) {
        const int distance = editDistance(folded, candidate.toCaseFolded());
        // Strictly smaller, so the earliest of equally near candidates is kept.
        if (best.isEmpty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
