#pragma once

// A file that holds what waits to be written at the end of a run (a report's
// steps), so that the memory of a run does not grow with its work. It lives
// in the spill folder (TMPDIR, else /tmp) without a name (O_TMPFILE), or,
// where the file system has no such files, under a name that is removed at
// once: nothing is left behind however the program ends. Every write goes to
// the system at once and is checked, so a full spill folder is seen at the
// step it cut, with the folder named and the system's own reason:
//     "the spill folder /tmp (TMPDIR) took no more: No space left on device"

#include "core/outputsystem.h"

#include <QByteArray>
#include <QString>

#include <functional>

class SpillFile {
public:
    explicit SpillFile(OutputSystem &system = OutputSystem::real()) : m_system(&system) {}
    ~SpillFile();
    SpillFile(const SpillFile &) = delete;
    SpillFile &operator=(const SpillFile &) = delete;

    // False, with errorString(), when no file can be made in the folder.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Appends all of bytes. False when the file took them only in part or
    // not at all; the first failure stays in errorString() and every later
    // append fails too (the file is no longer whole).
    bool append(const QByteArray &bytes);
    qint64 size() const { return m_size; }
    // Hands the contents to sink from the start, a piece at a time; false
    // with *error when a read fails or sink returns false (its own reason).
    bool readBack(const std::function<bool(const QByteArray &)> &sink, QString *error) const;
    QString errorString() const { return m_error; }

    // The spill folder and where it was taken from: "/tmp (TMPDIR)", "/tmp".
    static QString folderName();

private:
    OutputSystem *m_system;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};
