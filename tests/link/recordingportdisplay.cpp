/*
 * Each setter overwrites its latest-value field and appends a prefixed entry to the shared list,
 * even when the value repeats the previous one.
 */
#include "recordingportdisplay.h"

void RecordingPortDisplay::setCommStatus(const QString &text)
{
    commStatus = text;
    changes << QStringLiteral("status ") + text;
}

void RecordingPortDisplay::setMessageLine(const QString &text)
{
    messageLine = text;
    changes << QStringLiteral("message ") + text;
}

void RecordingPortDisplay::setPortOpenEnabled(bool enabled)
{
    portOpenEnabled = enabled;
    // The bool is formatted as a number: true gives "portOpen 1", false "portOpen 0".
    changes << QStringLiteral("portOpen %1").arg(enabled);
}

void RecordingPortDisplay::setPortCloseEnabled(bool enabled)
{
    portCloseEnabled = enabled;
    changes << QStringLiteral("portClose %1").arg(enabled);
}
