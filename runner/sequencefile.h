#pragma once

// Reads a sequence file's bytes, never more than a sequence can be: only a
// regular file is read (a FIFO, a device or a folder is refused with what it
// is, and opening never waits for a writer), and only up to MaxBytes.

#include <QByteArray>
#include <QString>

namespace SequenceFile {

// Far beyond any sequence written by hand or generated for a rig.
constexpr qint64 MaxBytes = 4 * 1024 * 1024;

// The file's bytes; false with the reason ("it is a FIFO, not a regular file").
bool read(const QString &path, QByteArray *bytes, QString *reason);

} // namespace SequenceFile
