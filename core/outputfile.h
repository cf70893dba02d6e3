#pragma once

// Every file the tool writes (reports, traces, saved traces) goes through
// here, because the tool runs as root and a careless open replaces a device
// node, writes through a symbolic link into /etc or hangs on a FIFO.
//
// What a path is decides how it is written:
//   - a regular file, or nothing yet: WriteOutputFile writes a temporary file
//     beside it, syncs it and renames it over the name, so a reader sees the
//     old contents or the new, never a part; OutputStream creates it. A
//     replacement keeps the owner, the mode, the access control list and the
//     extended attributes of the file it replaces, but not its setuid and
//     setgid bits nor its file capabilities: a report is never a program,
//     and a copy of those bits would make one that anyone could rewrite;
//   - /dev/null, /dev/zero, /dev/full and this program's own terminal
//     (/dev/tty, the terminal of its standard streams): written as a stream,
//     never replaced or truncated. /dev/stdout and /dev/stderr (also as
//     /dev/fd/N and /proc/self/fd/N) are the program's own descriptors,
//     written where they lead: a terminal, a pipe, a file the shell opened;
//   - any other device is refused with what it is: as root a typo such as
//     /dev/ttyUSB0 would send XML to a unit, /dev/mem or a watchdog worse;
//   - a FIFO: written as a stream when a program reads it, an error at once
//     when none does (never a hang in open), then written blocking, so a
//     slow reader is waited for;
//   - a symbolic link as the last part of the path: refused (the link's
//     target may be anything; name the target itself to write there);
//   - a symbolic link earlier in the path is followed only where the
//     kernel's protected_symlinks rule would follow it, whatever the system
//     is set to: not in a folder that all may write to and that is sticky
//     (/tmp), unless the link belongs to the caller, to root or to the
//     folder's owner; any other user could point it at the folder root is
//     to write in. The folders are opened one at a time and the file is made
//     in the one that was checked, so a folder swapped for a link meanwhile
//     is not followed;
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

#include "core/outputsystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Writes the whole of contents to path as described above. False, with the
// reason in *reason, when the path is refused or a write, sync or close
// fails; a regular file that was there then keeps its old contents.
bool WriteOutputFile(const QString &path, const QByteArray &contents, QString *reason,
                     OutputSystem &system = OutputSystem::real());

// False, with the reason, when WriteOutputFile(path) would refuse the path
// for what it is now: a symbolic link, a folder, a block device, a socket, a
// folder that does not exist or cannot take the file.
bool CheckOutputFile(const QString &path, QString *reason);

// Makes the folder and the folders above it that are missing (mkdir -p).
// False, with the reason naming the folder that failed ("/srv/traces:
// Permission denied", "run.log is a file, not a folder").
bool MakeOutputFolder(const QString &path, QString *reason);

// Which file a path names, as a write through this module would find it,
// so that a run can refuse a report that would replace its own sequence or
// another report (compared by device and inode, never by name). A file that
// is there is its device and inode; one that is not yet is its folder's and
// its name in it. Devices and FIFOs are streams: two reports may share one.
struct OutputIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray name; // the name in the folder when there is no file yet
    bool stream = false;

    bool operator==(const OutputIdentity &other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};
// False, with the reason, when the path cannot be resolved (a folder that is
// not there: the write would be refused anyway).
bool IdentifyOutputFile(const QString &path, OutputIdentity *identity, QString *reason);

// A rotation of files in one folder: each of paths takes the name of the one
// after it (paths[0] becomes paths[1], ...) and the last is removed, from
// the end backwards. Only regular files are moved; a name with nothing
// behind it is passed over. False, with the reason, when one is not a
// regular file or a rename fails (those done stay done).
bool RotateOutputFiles(const QStringList &paths, QString *reason, OutputSystem &system = OutputSystem::real());

class OutputStream {
public:
    enum class Existing {
        Refuse,         // an existing regular file is an error (refusedExisting())
        Overwrite,      // an existing regular file is replaced by a new, empty one at open
        ReplaceAtClose, // written to a file beside it that takes the name at close(),
                        // once it is whole and on the disk (what WriteOutputFile does)
    };

    explicit OutputStream(OutputSystem &system = OutputSystem::real()) : m_system(&system) {}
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
    // Closes without taking the name (ReplaceAtClose): the old file stays,
    // and a file that was not there before is not left behind. Also what the
    // destructor does when close() was not called.
    void discard();
    // How much has been written since open.
    qint64 written() const { return m_written; }
    QString path() const { return m_path; }
    // The reason of the first failure since open, or empty.
    QString errorString() const { return m_error; }

private:
    void fail(const QString &reason);
    bool openIn(int folder, const QByteArray &name, Existing existing);
    bool openStandard(int standardFd);
    bool takeName();
    void closeFolder();

    OutputSystem *m_system;
    int m_fd = -1;
    int m_folder = -1;   // the folder the file is in, while a replacement waits
    bool m_regular = false;
    bool m_pipe = false; // a FIFO or socket: a reader that leaves raises SIGPIPE
    bool m_refusedExisting = false;
    qint64 m_written = 0;
    QString m_path;
    QByteArray m_name;     // the file's name in m_folder
    QByteArray m_tempName; // the replacement's, until it takes the name
    QString m_error;
};
