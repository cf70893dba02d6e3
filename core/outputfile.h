#pragma once

// Every file the tool writes (reports, traces, saved traces) goes through
// here, because the tool runs as root and a careless open replaces a device
// node, writes through a symbolic link into /etc or hangs on a FIFO.
//
// What a path is decides how it is written:
//   - a regular file, or nothing yet: WriteOutputFile writes a temporary file
//     beside it, syncs it and renames it over the name, so a reader sees the
//     old contents or the new, never a part; OutputStream creates it;
//   - a character device (/dev/null, /dev/full, a terminal): written as a
//     stream, never replaced or truncated;
//   - a FIFO: written as a stream when a program reads it, an error at once
//     when none does (never a hang in open);
//   - a symbolic link as the last part of the path: refused (the link's
//     target may be anything; name the target itself to write there);
//   - a folder, a block device, a socket: refused.
// Every write, sync and close is checked. The texts of the errors are the
// reason alone ("it is a symbolic link to /etc/passwd: name the file
// itself", "No space left on device"), for the caller to put after its own
// "cannot write the report to PATH: ".
//
// Whole files (JUnit, JSON, a saved trace):
//     QString reason;
//     if (!WriteOutputFile(path, contents, &reason))
//         fail(QStringLiteral("cannot write %1: %2").arg(path, reason));
// Before a long run, CheckOutputFile(path, &reason) says whether the write at
// its end would be refused for what the path is now (it does not open a FIFO,
// so it cannot tell whether one will have a reader then).
//
// Streams (traces), one write call per record, each handed to the system at
// once so a killed process loses nothing it wrote:
//     OutputStream trace;
//     if (!trace.open(path, OutputStream::Existing::Refuse)) {
//         if (trace.refusedExisting()) ... offer --overwrite ...
//         fail(trace.errorString());
//     }
//     if (!trace.write(line)) ...;    // errorString() keeps the first failure
//     if (!trace.close()) ...;
// Existing::Overwrite replaces an existing regular file with a new empty one
// (by rename, so a link to the old file keeps the old contents);
// Existing::ReplaceAtClose writes a whole file in pieces, as WriteOutputFile
// does, for contents too big to hold at once.

#include <QByteArray>
#include <QString>

// Writes the whole of contents to path as described above. False, with the
// reason in *reason, when the path is refused or a write, sync or close
// fails; a regular file that was there then keeps its old contents.
bool WriteOutputFile(const QString &path, const QByteArray &contents, QString *reason);

// False, with the reason, when WriteOutputFile(path) would refuse the path
// for what it is now: a symbolic link, a folder, a block device, a socket, a
// folder that does not exist or cannot take the file.
bool CheckOutputFile(const QString &path, QString *reason);

// Makes the folder and the folders above it that are missing (mkdir -p).
// False, with the reason naming the folder that failed ("/srv/traces:
// Permission denied", "run.log is a file, not a folder").
bool MakeOutputFolder(const QString &path, QString *reason);

class OutputStream {
public:
    enum class Existing {
        Refuse,         // an existing regular file is an error (refusedExisting())
        Overwrite,      // an existing regular file is replaced by a new, empty one at open
        ReplaceAtClose, // written to a file beside it that takes the name at close(),
                        // once it is whole and on the disk (what WriteOutputFile does)
    };

    OutputStream() = default;
    ~OutputStream();
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // Opens path for writing from its start. False, with errorString(), when
    // the path is refused or cannot be opened.
    bool open(const QString &path, Existing existing);
    bool isOpen() const { return m_fd >= 0; }
    // True when the last open failed only because a regular file was there.
    bool refusedExisting() const { return m_refusedExisting; }
    // Hands all of data to the system. False when any of it could not be
    // written (a full disk, a FIFO whose reader left); the stream stays open
    // and errorString() keeps the first failure.
    bool write(const QByteArray &data);
    // Waits until what was written is on the disk (fsync); false with the
    // reason when it is not. Devices and FIFOs have nothing to sync.
    bool sync();
    // Closes the file; false with the reason when the close reports an error
    // (an earlier failed write is not repeated here). With ReplaceAtClose the
    // new file takes the name here, after an fsync, and only when every write
    // went through; otherwise it is removed and the old file stays.
    bool close();
    // Closes without taking the name (ReplaceAtClose): the old file stays.
    // Also what the destructor does when close() was not called.
    void discard();
    QString path() const { return m_path; }
    // The reason of the first failure since open, or empty.
    QString errorString() const { return m_error; }

private:
    void fail(const QString &reason);
    bool takeName();

    int m_fd = -1;
    bool m_regular = false;
    bool m_fifo = false;
    bool m_refusedExisting = false;
    QString m_path;
    QString m_tempPath; // the replacement, until it takes the name
    QString m_error;
};
