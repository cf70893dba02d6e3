/*
 * Compares how a step ended with what its sequence expected and returns each mismatch as a
 * sentence, so an empty list is a pass. The checks run from the general to the particular:
 * outcome, refusal or confirmation, response code, data, fields, written tracks. A wrong outcome
 * or an absent frame returns early because nothing is left to compare, while the later checks add
 * up, so one step can report several problems. The order also decides which kind of miss the
 * caller is given, since only the first is kept.
 */
#include "runner/stepjudge.h"

#include "core/printablebytes.h"

#include <QRegularExpression>

namespace {

QString quoted(const QByteArray &bytes)
{
    return QLatin1Char('"') + printableBytes(bytes) + QLatin1Char('"');
}

// The search is not anchored: the pattern 12 matches the data 3124, and only ^12$ demands the
// whole. Latin-1 turns each byte into exactly one character, so bytes above 0x7F can be matched
// too. An invalid pattern never matches and so shows up as a mismatch.
bool matches(const QString &pattern, const QByteArray &bytes)
{
    return QRegularExpression(pattern).match(QString::fromLatin1(bytes)).hasMatch();
}

} // namespace

QStringList judgeStep(const StepExpectation &expect, const Refusal &refused, const StepEnd &end,
                      const QByteArray &separator, const WrittenTracks &written, QString *missed)
{
    QStringList problems;
    // A string that already holds a miss is left alone, so the caller must pass it in empty; null
    // is allowed.
    const auto miss = [&](const QString &what) {
        if (missed && missed->isEmpty())
            *missed = what;
    };
    // Past this test both outcomes are equal, so the checks of expect.outcome below speak for the
    // outcome that came as well.
    if (end.outcome != expect.outcome) {
        problems << QStringLiteral("expected %1, got %2").arg(outcomeName(expect.outcome), outcomeName(end.outcome));
        miss(outcomeName(end.outcome)); // the outcome that came, as JUnit types a failure
        return problems;
    }
    const bool namesFrame = !expect.response.isEmpty() || !expect.dataPattern.isEmpty() || !expect.fieldPatterns.isEmpty();
    // An unset half of the refusal matches anything: with only a response code set, that code
    // refuses whatever its data. With both halves empty every frame would match, hence the isSet()
    // test.
    if (!namesFrame && expect.outcome == OutcomeKind::Ok && end.hasFrame && refused.isSet()
        && (refused.response.isEmpty() || end.frame.code == refused.response)
        && (refused.dataPattern.isEmpty() || matches(refused.dataPattern, end.frame.data))) {
        problems << QStringLiteral("the unit refused the command: %1 %2")
                        .arg(QString::fromLatin1(end.frame.code), quoted(end.frame.data));
        miss(QStringLiteral("refused"));
    } else if (!namesFrame && expect.outcome == OutcomeKind::Ok && !expect.confirmation.isEmpty()
               && (!end.hasFrame || end.frame.code != expect.confirmation)) {
        // A command that the unit must confirm has not done its work without it.
        problems << (end.hasFrame ? QStringLiteral("the command was not confirmed: expected its %1 frame, got %2 %3")
                                        .arg(QString::fromLatin1(expect.confirmation), QString::fromLatin1(end.frame.code),
                                             quoted(end.frame.data))
                                  : QStringLiteral("the command was not confirmed: expected its %1 frame, the unit sent none")
                                        .arg(QString::fromLatin1(expect.confirmation)));
        miss(QStringLiteral("response"));
    }
    // Verifying tracks needs a frame but does not count as naming one, so such a step has passed
    // through the refusal and confirmation checks first.
    const bool wantsFrame = namesFrame || expect.verifyWritten;
    if (!wantsFrame)
        return problems;
    if (!end.hasFrame) {
        // A step that asked only for fields or for the written tracks is also reported as missing
        // its data here.
        miss(expect.response.isEmpty() ? QStringLiteral("data") : QStringLiteral("response"));
        problems << (expect.response.isEmpty()
                         ? QStringLiteral("expected a data frame, the command returned none")
                         : QStringLiteral("expected the response %1, the command returned no data frame")
                               .arg(QString::fromLatin1(expect.response)));
        return problems;
    }

    if (!expect.response.isEmpty() && end.frame.code != expect.response) {
        problems << QStringLiteral("expected the response %1, got %2")
                        .arg(QString::fromLatin1(expect.response), quoted(end.frame.code));
        miss(QStringLiteral("response"));
    }
    if (!expect.dataPattern.isEmpty() && !matches(expect.dataPattern, end.frame.data)) {
        problems << QStringLiteral("the data %1 does not match %2").arg(quoted(end.frame.data), expect.dataPattern);
        miss(QStringLiteral("data"));
    }

    // Field keys count from 1 and the list from 0: with three fields, key 3 reads fields.at(2) and
    // key 4 is reported as missing.
    const QList<QByteArray> fields = end.frame.fields(separator);
    for (auto it = expect.fieldPatterns.constBegin(); it != expect.fieldPatterns.constEnd(); ++it) {
        if (it.key() > fields.size())
            problems << QStringLiteral("field %1 is missing: the data has %2").arg(it.key()).arg(fields.size());
        else if (!matches(it.value(), fields.at(it.key() - 1)))
            problems << QStringLiteral("field %1 %2 does not match %3")
                            .arg(QString::number(it.key()), quoted(fields.at(it.key() - 1)), it.value());
        else
            continue;
        miss(QStringLiteral("field"));
    }

    if (expect.verifyWritten && !written.failure.isEmpty()) {
        // What the card holds is not what the file wrote: nothing to compare with.
        problems << QStringLiteral("nothing to verify: the Write %1").arg(written.failure);
        miss(QStringLiteral("verify"));
    } else if (expect.verifyWritten) {
        // Tracks and fields pair by position. If A, an empty track and C were written and the read
        // gives A and B, track 1 agrees, track 2 is skipped and track 3 is reported as missing.
        const QList<QByteArray> &writtenTracks = written.tracks;
        // Problems found by earlier checks must not count as a failed verify, so only growth from
        // here on does.
        const qsizetype before = problems.size();
        for (qsizetype i = 0; i < writtenTracks.size(); ++i) {
            // An empty track is not written: the unit keeps what the card held.
            if (writtenTracks.at(i).isEmpty())
                continue;
            if (i >= fields.size())
                problems << QStringLiteral("track %1 is missing from the read, %2 was written")
                                .arg(QString::number(i + 1), quoted(writtenTracks.at(i)));
            else if (fields.at(i) != writtenTracks.at(i))
                problems << QStringLiteral("track %1 reads %2, %3 was written")
                                .arg(QString::number(i + 1), quoted(fields.at(i)), quoted(writtenTracks.at(i)));
        }
        if (problems.size() > before)
            miss(QStringLiteral("verify"));
    }
    return problems;
}
