#pragma once

// Whether a step ended as its sequence expects: its outcome, the response code
// and data of its data frame, and the tracks read against those written.

#include "core/outcomekind.h"
#include "core/frameparser.h"
#include "runner/sequence.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

struct StepEnd {
    OutcomeKind outcome = OutcomeKind::Ok;
    bool hasFrame = false; // a data frame came and passed its check
    ParsedFrame frame;
};

// The tracks of the last Write, for verify: written.
struct WrittenTracks {
    QList<QByteArray> tracks;
    QString failure; // the last Write did not pass: its step and how it failed; empty: it passed
};

// Each way in which the step missed its expectation, in words; empty when it
// passed. written is the last Write (for verify: written). A
// data frame that matches refused fails a step that expects ok and says
// nothing of its frame; one that names its frame (response, data, fields)
// is judged by that alone. missed, when given, gets the expectation that
// missed first: the expected outcome, "response", "data", "field",
// "verify" or "refused".
QStringList judgeStep(const StepExpectation &expect, const Refusal &refused, const StepEnd &end,
                      const QByteArray &separator, const WrittenTracks &written, QString *missed = nullptr);
