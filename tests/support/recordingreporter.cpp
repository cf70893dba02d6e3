/*
 * Appends each report to boxes in call order, with failures titled "Warning" and marked critical.
 */
#include "tests/support/recordingreporter.h"

void RecordingReporter::reportFailure(const QString &description)
{
    boxes.append({QStringLiteral("Warning"), description, true});
}

void RecordingReporter::reportNotice(const QString &title, const QString &text)
{
    boxes.append({title, text, false});
}
