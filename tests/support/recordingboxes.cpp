/*
 * Puts failures and notices into one list, in call order, failures titled "Warning".
 */
#include "tests/support/recordingboxes.h"

void RecordingBoxes::showFailure(const QString &description)
{
    boxes.append({QStringLiteral("Warning"), description, true});
}

void RecordingBoxes::showNotice(const QString &title, const QString &text)
{
    boxes.append({title, text, false});
}
