// Output files on every kind of path a user (or an attacker) can name: device
// nodes, symbolic links, FIFOs, folders, existing files and a full disk. The
// nodes are made with mknod in a scratch folder, never the system's own;
// the full disk is a tmpfs of 8 KiB mounted there. Both need root (as CI
// runs); without it those rows are skipped.

#include "core/outputfile.h"
#include "core/spillfile.h"
#include "tests/support/filecontents.h"
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// The two texts differ in content and in length (19 and 14 bytes), so comparing a file with either
// one tells whether it was replaced, left alone or partly overwritten.
const QByteArray oldContents = "yesterday's report\n";
const QByteArray newContents = "<testsuites/>\n";

// The result is a temporary: its constData() holds until the end of the full expression, so the
// calls below use it inside the system call's argument list and don't keep the pointer.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Runs what may hang (an open of a FIFO) on a thread and waits a bounded
// time for it; when it hangs, a reader opened on the FIFO lets it go, so the
// test fails instead of waiting for ever.
template <typename Work>
bool finishesAtOnce(const QString &fifo, Work work)
{
    // Atomic because the worker sets it while the test thread polls it. The lambda captures by
    // reference, which holds since both branches below join the worker before the function
    // returns.
    std::atomic_bool done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms for up to 5000 ms, so work that returns at once costs a few milliseconds
    // and only a real hang takes the whole 5 s.
    while (!done && waited.elapsed() < 5000)
        QThread::msleep(5);
    // Taken before the reader is opened below. The worker finishes once it is let go, and reading
    // done after that would report a hang as a success.
    const bool finished = done;
    if (!finished) {
        // A non-blocking open for reading returns even when there is no writer, and its presence
        // ends a writer's blocked open. The reader stays open until the worker is joined; closed
        // earlier, it would leave the worker writing to a pipe without a reader.
        const int reader = ::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK);
        worker.join();
        ::close(reader);
    } else {
        worker.join();
    }
    return finished;
}

// The module's system calls, each written down as it is made ("fsync 7",
// "rename .out.1a2b -> out"), and one of them made to fail on request.
class RecordingSystem : public OutputSystem {
public:
    // Holds the calls in the order they were made, which is what the ordering test needs. Writes
    // are not listed, so the entry right after a rename is the next open, fsync, fchmod, rename or
    // close.
    QStringList calls;
    // Compared as a whole with the bare name of the call and cleared at the first match, so one
    // request fails one call and the ones after it reach the system again.
    QString failing;  // the call to fail: "fsync", "fchmod", ...
    int failError = EIO;

    int openAt(int folder, const char *name, int flags, mode_t mode) override
    {
        // The open goes first because its result is part of the entry: descriptorOf() later finds
        // the descriptor by the name that was opened. An open that fails is listed too, with -1.
        const int fd = OutputSystem::openAt(folder, name, flags, mode);
        calls << QStringLiteral("open %1 = %2").arg(QString::fromLocal8Bit(name)).arg(fd);
        return fd;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        // On a requested failure nothing is passed on, so the file gets none of the bytes and the
        // caller sees -1 with the errno that failed() has set.
        return failed(QStringLiteral("write")) ? -1 : OutputSystem::write(fd, data, size);
    }
    int fsync(int fd) override
    {
        // Listed before the failure is decided, so a call made to fail still appears among the
        // calls. The same holds for fchmod and rename.
        calls << QStringLiteral("fsync %1").arg(fd);
        return failed(QStringLiteral("fsync")) ? -1 : OutputSystem::fsync(fd);
    }
    int fchmod(int fd, mode_t mode) override
    {
        // The mode is written in base 8, so an entry reads like a chmod argument, for example
        // "fchmod 7 640".
        calls << QStringLiteral("fchmod %1 %2").arg(fd).arg(mode, 0, 8);
        return failed(QStringLiteral("fchmod")) ? -1 : OutputSystem::fchmod(fd, mode);
    }
    int renameAt(int folder, const char *from, const char *to) override
    {
        calls << QStringLiteral("rename %1 -> %2").arg(QString::fromLocal8Bit(from), QString::fromLocal8Bit(to));
        return failed(QStringLiteral("rename")) ? -1 : OutputSystem::renameAt(folder, from, to);
    }
    int close(int fd) override
    {
        // Cannot be made to fail: a close is passed on whatever the test asked for, so failing
        // another call leaks no descriptor here.
        calls << QStringLiteral("close %1").arg(fd);
        return OutputSystem::close(fd);
    }

    // The descriptor that the open of a name beginning with prefix returned.
    QString descriptorOf(const QString &prefix) const
    {
        // The first match counts. With the prefix ".out." the entry "open .out.1a2b = 7" gives
        // "7", the part after the separator. The result is text because it is then joined to
        // "fsync " or "close " to look up other entries; it is empty when no such name was opened.
        for (const QString &call : calls) {
            if (call.startsWith(QStringLiteral("open ") + prefix))
                return call.section(QStringLiteral(" = "), 1);
        }
        return QString();
    }

private:
    bool failed(const QString &call)
    {
        if (call != failing)
            return false;
        // Cleared before errno is set, so that nothing done to the string can change errno between
        // here and the caller's look at it.
        failing.clear(); // once
        errno = failError;
        return true;
    }
};

QByteArray attribute(const QString &path, const char *name)
{
    // lgetxattr does not follow a link in the last part of the path. An attribute that is missing,
    // or longer than these 256 bytes, gives -1 and so an empty array; a caller that expects the
    // attribute to be gone compares with an empty array.
    char value[256];
    const ssize_t size = ::lgetxattr(encoded(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, int(size));
}

// An access control list in the kernel's form (system.posix_acl_access):
// the owner rw-, the user 4242 r--, the group r--, the mask r--, others ---.
QByteArray accessControlList()
{
    // A 4-byte version is followed by entries of 8 bytes each: tag (2), permissions (2) and id
    // (4). With the five entries below that makes 4 + 5 * 8 = 44 bytes.
    QByteArray acl;
    const auto add32 = [&](quint32 value) { acl.append(reinterpret_cast<const char *>(&value), 4); };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&permissions), 2);
        add32(id);
    };
    add32(2);                 // version
    // The entries stand in ascending order of tag, as the kernel demands, and a list with a named
    // user must have a mask. The id 0xffffffff marks entries that name nobody. Owner 6, mask 4 and
    // others 0 agree with the mode 0640 that the test sets first.
    entry(0x01, 6, 0xffffffff); // owner
    entry(0x02, 4, 4242);       // a named user
    entry(0x04, 4, 0xffffffff); // group
    entry(0x10, 4, 0xffffffff); // mask
    entry(0x20, 0, 0xffffffff); // others
    return acl;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of those that have a _data() slot. A test that needs root skips itself when its node,
// mount or chown cannot be made, and the others still run.
class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeFile_data();
    void wholeFile();
    void wholeFileReplacesARegularFileByRename();
    void wholeFileOnAFullDiskKeepsTheOldFile();
    void fifoWithoutAReaderIsAnErrorAtOnce();
    void fifoWithAReaderGetsTheContents();
    void fifoWhoseReaderLeftIsAnError();
    void systemFileGivesItsRealReason();
    void checkBeforeTheRun_data();
    void checkBeforeTheRun();

    void streamOpen_data();
    void streamOpen();
    void streamOverwriteReplacesByRename();
    void streamToAFullDevice();
    void streamToAFullDisk();
    void streamToAFifoWithoutAReader();
    void replacementNotClosedLeavesTheOldFile();
    void makeFolder();

    void replacementKeepsTheMode_data();
    void replacementKeepsTheMode();
    void replacementKeepsAccessListsAndAttributes();
    void replacementIsOnTheDiskBeforeItTakesTheName();
    void failedSyncKeepsTheOldFile_data();
    void failedSyncKeepsTheOldFile();
    void firstFileCutShortIsNotLeft();
    void fifoWithASlowReaderIsWaitedFor();
    void devices_data();
    void devices();
    void standardStreams();
    void linkInTheMiddle_data();
    void linkInTheMiddle();
    void identity();
    void rotate();
    void spillFileReadsBackWhatItTook();
    void spillFileFailureNamesTheFolder();

private:
    // False when the disk could not be mounted; the caller then skips, since QSKIP has to return
    // from the test function itself.
    bool mountFullDisk();
    // Makes the row's path: "regular", "null", "full", "symlink", "folder",
    // "block", "missing", "no folder", "symlink to folder".
    QString prepare(const QString &kind);
    QString scratch(const QString &name) const { return m_dir->filePath(name); }

    // A new folder for each test and row, so no node made by one can be met by the next.
    std::unique_ptr<ScratchNodes> m_dir;
    // The path of the mounted disk, empty as long as none is mounted.
    QString m_mounted;
};

void TestOutputFile::init()
{
    // Runs before each row too. If the check below fails, Qt Test does not run the test function,
    // so the tests use m_dir without looking at it.
    m_dir = std::make_unique<ScratchNodes>();
    QVERIFY(m_dir->isValid());
}

void TestOutputFile::cleanup()
{
    m_mounted.clear();
    m_dir.reset();
}

bool TestOutputFile::mountFullDisk()
{
    m_mounted = m_dir->mountDisk(QStringLiteral("disk"), 8);
    return !m_mounted.isEmpty();
}

QString TestOutputFile::prepare(const QString &kind)
{
    // Most kinds come out as this path. A kind with no branch below, such as "missing", returns it
    // with nothing made there, which is what a row about a new file needs. An empty result means
    // that a device node could not be made, and the caller skips.
    const QString path = scratch(QStringLiteral("out"));
    if (kind == QLatin1String("regular")) {
        writeFileContents(path, oldContents);
    } else if (kind == QLatin1String("null")) {
        // The node lies in the scratch folder but carries the real null device's numbers, and the
        // numbers, not the name, choose the driver. Writes to it are discarded.
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFCHR, 1, 3))
            return QString();
    } else if (kind == QLatin1String("full")) {
        // Character device 1:7 answers each write with ENOSPC, which gives a full-disk error
        // without mounting anything.
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFCHR, 1, 7))
            return QString();
    } else if (kind == QLatin1String("block")) {
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFBLK, 7, 250))
            return QString();
    } else if (kind == QLatin1String("symlink")) {
        // The target has known contents, so the caller can check that nothing was written through
        // the link.
        writeFileContents(scratch(QStringLiteral("passwd")), oldContents);
        m_dir->makeLink(scratch(QStringLiteral("passwd")), QStringLiteral("out"));
    } else if (kind == QLatin1String("dangling symlink")) {
        // The target is deliberately not made: a write that followed the link would create
        // "nowhere", and the callers look for exactly that.
        m_dir->makeLink(scratch(QStringLiteral("nowhere")), QStringLiteral("out"));
    } else if (kind == QLatin1String("folder")) {
        QDir().mkpath(path);
    } else if (kind == QLatin1String("no folder")) {
        // The folder is left out on purpose, so the error has to come from the missing parent and
        // not from the file.
        return scratch(QStringLiteral("no-such-folder/out"));
    } else if (kind == QLatin1String("inside a symlinked folder")) {
        // Only the last part of the path is refused as a link.
        QDir().mkpath(scratch(QStringLiteral("real")));
        m_dir->makeLink(scratch(QStringLiteral("real")), QStringLiteral("linked"));
        // The last part does not exist yet; the link is in the folder part. The rows that use this
        // kind expect the file to be written through it.
        return scratch(QStringLiteral("linked/out"));
    }
    return path;
}

void TestOutputFile::wholeFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason"); // a part of it
    // The type of the node at the path itself after the call. A refused link must still be a link,
    // and a device must still be a device and not a regular file that took its name.
    QTest::addColumn<int>("typeAfter");  // S_IFREG, S_IFCHR, ... (0: nothing)
    // Looked at only when typeAfter is S_IFREG; the empty arrays in the other rows are never
    // compared.
    QTest::addColumn<QByteArray>("contentsAfter");

    QTest::newRow("nothing there yet") << "missing" << true << "" << int(S_IFREG) << newContents;
    QTest::newRow("a regular file") << "regular" << true << "" << int(S_IFREG) << newContents;
    QTest::newRow("inside a symlinked folder") << "inside a symlinked folder" << true << "" << int(S_IFREG) << newContents;
    // Success with the type still S_IFCHR: a device is written in place, while a regular file is
    // replaced by a rename. Renaming over a null device would turn it into an ordinary file.
    QTest::newRow("a null device discards") << "null" << true << "" << int(S_IFCHR) << QByteArray();
    QTest::newRow("a full device") << "full" << false << "No space left on device" << int(S_IFCHR) << QByteArray();
    QTest::newRow("a block device") << "block" << false << "it is a block device" << int(S_IFBLK) << QByteArray();
    QTest::newRow("a symbolic link") << "symlink" << false << "it is a symbolic link to " << int(S_IFLNK) << QByteArray();
    QTest::newRow("a dangling symbolic link") << "dangling symlink" << false << "it is a symbolic link to " << int(S_IFLNK)
                                             << QByteArray();
    QTest::newRow("a folder") << "folder" << false << "it is a folder, not a file" << int(S_IFDIR) << QByteArray();
    // A type of 0 stands for nothing at the path: the missing folder must not be made on the way.
    QTest::newRow("a folder that does not exist") << "no folder" << false << "no-such-folder does not exist" << 0
                                                  << QByteArray();
}

void TestOutputFile::wholeFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    QFETCH(QString, reason);
    QFETCH(int, typeAfter);
    QFETCH(QByteArray, contentsAfter);

    const QString path = prepare(kind);
    if (path.isEmpty())
        QSKIP("mknod needs root");
    QString why;
    QCOMPARE(WriteOutputFile(path, newContents, &why), written);
    // Rows give a part of the reason, since some texts go on with a scratch path that differs from
    // run to run, such as a link's target.
    QVERIFY2(why.contains(reason), qPrintable(why));
    QCOMPARE(int(nodeTypeOf(path)), typeAfter);
    // Contents are read from regular files only; reading another kind of node could fail or never
    // reach an end.
    if (typeAfter == S_IFREG)
        QCOMPARE(contentsOf(path), contentsAfter);
    // What a link pointed to is untouched.
    if (kind == QLatin1String("symlink"))
        QCOMPARE(contentsOf(scratch(QStringLiteral("passwd"))), oldContents);
    if (kind == QLatin1String("dangling symlink"))
        QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("nowhere"))));
    // No temporary file is left beside it.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files | QDir::System);
    for (const QString &name : left)
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

void TestOutputFile::wholeFileReplacesARegularFileByRename()
{
    // A reader that has the old file open (or a hard link to it) keeps the
    // old contents: the new file took the name, the old was never truncated.
    const QString path = prepare(QStringLiteral("regular"));
    // 0640 is not what a new file gets under the common umask 022 (0644), so finding it again
    // below shows that the mode was carried over.
    QVERIFY(::chmod(encoded(path).constData(), 0640) == 0);
    const QString link = scratch(QStringLiteral("old"));
    // Both names now lead to one inode. A write that truncated the file in place would show
    // through the second name as well; after a rename that name still has the old contents.
    QVERIFY(::link(encoded(path).constData(), encoded(link).constData()) == 0);
    QString why;
    QVERIFY2(WriteOutputFile(path, newContents, &why), qPrintable(why));
    QCOMPARE(contentsOf(path), newContents);
    QCOMPARE(contentsOf(link), oldContents);
    struct stat status {};
    QVERIFY(::stat(encoded(path).constData(), &status) == 0);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

void TestOutputFile::wholeFileOnAFullDiskKeepsTheOldFile()
{
    if (!mountFullDisk())
        QSKIP("mounting a tmpfs needs root");
    const QString path = m_mounted + QStringLiteral("/report.xml");
    QVERIFY(writeFileContents(path, oldContents));
    QString why;
    // 64 KiB on a disk of 8 KiB fails whatever block size the file system uses, while the 19 bytes
    // of the old file fit on it with ease.
    QVERIFY(!WriteOutputFile(path, QByteArray(64 * 1024, 'x'), &why));
    QCOMPARE(why, QStringLiteral("No space left on device"));
    QCOMPARE(contentsOf(path), oldContents);
    // The exact list also shows that the replacement, cut short by the full disk, was removed
    // again and does not go on filling it.
    QCOMPARE(QDir(m_mounted).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("report.xml")});
}

void TestOutputFile::fifoWithoutAReaderIsAnErrorAtOnce()
{
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    // Starts as true, so the check below passes only when the call really returned false. The
    // captured variables outlive the thread because finishesAtOnce() joins it.
    bool written = true;
    QString why;
    QVERIFY2(finishesAtOnce(path, [&] { written = WriteOutputFile(path, newContents, &why); }),
             "the write waited for a reader");
    QVERIFY(!written);
    QCOMPARE(why, QStringLiteral("it is a FIFO and no program is reading it"));
    QCOMPARE(int(nodeTypeOf(path)), int(S_IFIFO));
}

void TestOutputFile::fifoWithAReaderGetsTheContents()
{
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    // Opened non-blocking, so that it does not wait for a writer. With a reader present the
    // writer's open succeeds.
    const int reader = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QString why;
    // One thread can write and then read because the 14 bytes fit in the pipe's buffer. Contents
    // larger than the pipe need a reader on another thread, as in
    // fifoWithASlowReaderIsWaitedFor().
    QVERIFY2(WriteOutputFile(path, newContents, &why), qPrintable(why));
    char buffer[64] = {};
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QCOMPARE(QByteArray(buffer, int(got)), newContents);
    QCOMPARE(int(nodeTypeOf(path)), int(S_IFIFO));
}

void TestOutputFile::fifoWhoseReaderLeftIsAnError()
{
    // The reader goes away between records: an error, not a SIGPIPE that
    // ends the program.
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    const int reader = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    OutputStream stream;
    // Existing::Refuse does not stop a FIFO or a null device that is already there; streamOpen()
    // shows it turning away an existing regular file.
    QVERIFY2(stream.open(path, OutputStream::Existing::Refuse), qPrintable(stream.errorString()));
    QVERIFY(stream.write("first\n"));
    ::close(reader);
    // With its last reader gone a pipe answers a write with EPIPE and raises SIGPIPE, whose
    // default action ends the process. Reaching the next line already shows that the signal was
    // dealt with.
    QVERIFY(!stream.write("second\n"));
    QVERIFY2(stream.errorString().contains(QStringLiteral("stopped reading")), qPrintable(stream.errorString()));
    // Here close() succeeds in spite of the failed write. A ReplaceAtClose stream differs: after a
    // failed write its close() returns false, see firstFileCutShortIsNotLeft().
    QVERIFY(stream.close());
}

void TestOutputFile::systemFileGivesItsRealReason()
{
    // /proc takes no new file beside /proc/version; the reason says so rather
    // than "No such file or directory" of the temporary file. Nothing in
    // /proc is changed whatever happens: the write is refused either way.
    QString why;
    QVERIFY(!WriteOutputFile(QStringLiteral("/proc/version"), newContents, &why));
    QVERIFY2(!why.isEmpty() && !why.contains(QStringLiteral("No such file or directory")), qPrintable(why));
}

void TestOutputFile::checkBeforeTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the path is fine

    QTest::newRow("nothing there yet") << "missing" << "";
    QTest::newRow("a regular file") << "regular" << "";
    QTest::newRow("a null device") << "null" << "";
    QTest::newRow("a symbolic link") << "symlink" << "it is a symbolic link to ";
    QTest::newRow("a folder") << "folder" << "it is a folder, not a file";
    QTest::newRow("a folder that does not exist") << "no folder" << "does not exist";
}

void TestOutputFile::checkBeforeTheRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = prepare(kind);
    if (path.isEmpty())
        QSKIP("mknod needs root");
    QString why;
    // The check must agree with the reason column: true exactly in the rows that have no reason.
    QCOMPARE(CheckOutputFile(path, &why), reason.isEmpty());
    QVERIFY2(why.contains(reason), qPrintable(why));
    // A check changes nothing.
    if (kind == QLatin1String("regular"))
        QCOMPARE(contentsOf(path), oldContents);
    // A check that tried the path by creating the file would leave it behind here.
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(path));
}

void TestOutputFile::streamOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("opened");
    // Tells "there is already a file" apart from the other refusals, so a caller need not read the
    // error text. It is true in one row only; links, folders and block devices are refused with it
    // false, even without overwrite.
    QTest::addColumn<bool>("refusedExisting");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("typeAfter");
    QTest::addColumn<QByteArray>("contentsAfter");

    QTest::newRow("nothing there yet") << "missing" << false << true << false << "" << int(S_IFREG) << newContents;
    QTest::newRow("an existing trace is refused") << "regular" << false << false << true << "the file exists"
                                                  << int(S_IFREG) << oldContents;
    QTest::newRow("an existing trace, overwrite") << "regular" << true << true << false << "" << int(S_IFREG)
                                                  << newContents;
    QTest::newRow("a null device") << "null" << false << true << false << "" << int(S_IFCHR) << QByteArray();
    QTest::newRow("a symbolic link") << "symlink" << false << false << false << "it is a symbolic link to "
                                     << int(S_IFLNK) << QByteArray();
    QTest::newRow("a symbolic link, overwrite") << "symlink" << true << false << false << "it is a symbolic link to "
                                                << int(S_IFLNK) << QByteArray();
    QTest::newRow("a dangling symbolic link") << "dangling symlink" << true << false << false
                                              << "it is a symbolic link to " << int(S_IFLNK) << QByteArray();
    QTest::newRow("a folder") << "folder" << true << false << false << "it is a folder, not a file" << int(S_IFDIR)
                              << QByteArray();
    QTest::newRow("a block device") << "block" << true << false << false << "it is a block device" << int(S_IFBLK)
                                    << QByteArray();
}

void TestOutputFile::streamOpen()
{
    QFETCH(QString, kind);
    QFETCH(bool, overwrite);
    QFETCH(bool, opened);
    QFETCH(bool, refusedExisting);
    QFETCH(QString, reason);
    QFETCH(int, typeAfter);
    QFETCH(QByteArray, contentsAfter);

    const QString path = prepare(kind);
    if (path.isEmpty())
        QSKIP("mknod needs root");
    OutputStream stream;
    QCOMPARE(stream.open(path, overwrite ? OutputStream::Existing::Overwrite : OutputStream::Existing::Refuse), opened);
    QCOMPARE(stream.isOpen(), opened);
    QCOMPARE(stream.refusedExisting(), refusedExisting);
    QVERIFY2(stream.errorString().contains(reason), qPrintable(stream.errorString()));
    if (opened) {
        // Two writes, "<test" and then the rest, so the contents come out right only if the second
        // is appended to the first.
        QVERIFY(stream.write(newContents.left(5)));
        QVERIFY(stream.write(newContents.mid(5)));
        // The null device comes this way too, so sync() has to report success on a device and not
        // just on a regular file.
        QVERIFY2(stream.sync(), qPrintable(stream.errorString()));
        QVERIFY2(stream.close(), qPrintable(stream.errorString()));
    } else {
        // Writing to a stream that did not open returns false and touches nothing; the checks
        // below still find the old type and contents.
        QVERIFY(!stream.write(newContents));
    }
    QCOMPARE(int(nodeTypeOf(path)), typeAfter);
    if (typeAfter == S_IFREG)
        QCOMPARE(contentsOf(path), contentsAfter);
    if (kind == QLatin1String("symlink"))
        QCOMPARE(contentsOf(scratch(QStringLiteral("passwd"))), oldContents);
    if (kind == QLatin1String("dangling symlink"))
        QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("nowhere"))));
}

void TestOutputFile::streamOverwriteReplacesByRename()
{
    const QString path = prepare(QStringLiteral("regular"));
    const QString link = scratch(QStringLiteral("old"));
    QVERIFY(::link(encoded(path).constData(), encoded(link).constData()) == 0);
    OutputStream stream;
    QVERIFY2(stream.open(path, OutputStream::Existing::Overwrite), qPrintable(stream.errorString()));
    // With Overwrite the new, empty file has the name as soon as the stream is open, and readers
    // can follow it as it grows. ReplaceAtClose keeps the old file under the name until close().
    QCOMPARE(contentsOf(path), QByteArray());
    QVERIFY(stream.write(newContents));
    QVERIFY(stream.close());
    QCOMPARE(contentsOf(path), newContents);
    // The old inode was neither truncated nor written; it only lost one of its two names.
    QCOMPARE(contentsOf(link), oldContents);
}

void TestOutputFile::streamToAFullDevice()
{
    const QString path = prepare(QStringLiteral("full"));
    if (path.isEmpty())
        QSKIP("mknod needs root");
    OutputStream stream;
    // A full device opens without complaint, so the failure can only come from the write.
    QVERIFY2(stream.open(path, OutputStream::Existing::Refuse), qPrintable(stream.errorString()));
    // The error comes back from the write itself and is not held until close(), so the caller
    // learns at once which record was lost.
    QVERIFY(!stream.write("a record\n"));
    QCOMPARE(stream.errorString(), QStringLiteral("No space left on device"));
    // The first failure stays.
    QVERIFY(!stream.write("another\n"));
    QCOMPARE(stream.errorString(), QStringLiteral("No space left on device"));
    QVERIFY(stream.close());
    QCOMPARE(int(nodeTypeOf(path)), int(S_IFCHR));
}

void TestOutputFile::streamToAFullDisk()
{
    if (!mountFullDisk())
        QSKIP("mounting a tmpfs needs root");
    OutputStream stream;
    QVERIFY2(stream.open(m_mounted + QStringLiteral("/trace.jsonl"), OutputStream::Existing::Refuse),
             qPrintable(stream.errorString()));
    // At most eight records of 1000 bytes fit in 8 KiB (8192 bytes), so the ninth is the latest
    // that can fail. The bound of 100 keeps the loop finite if no write ever does.
    const QByteArray record(1000, 'r');
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !stream.write(record);
    QVERIFY(failed);
    QCOMPARE(stream.errorString(), QStringLiteral("No space left on device"));
    stream.close();
}

void TestOutputFile::streamToAFifoWithoutAReader()
{
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    OutputStream stream;
    // Starts as true, so that only an open that really returned false passes the check after it.
    bool opened = true;
    QVERIFY2(finishesAtOnce(path, [&] { opened = stream.open(path, OutputStream::Existing::Refuse); }),
             "the open waited for a reader");
    QVERIFY(!opened);
    QCOMPARE(stream.errorString(), QStringLiteral("it is a FIFO and no program is reading it"));
}

void TestOutputFile::replacementNotClosedLeavesTheOldFile()
{
    const QString path = prepare(QStringLiteral("regular"));
    {
        // The inner block runs the destructor without a close(). A stream dropped that way must
        // remove its replacement and leave the name alone, so a report that was never finished
        // does not take the place of a whole one.
        OutputStream stream;
        QVERIFY2(stream.open(path, OutputStream::Existing::ReplaceAtClose), qPrintable(stream.errorString()));
        QVERIFY(stream.write(newContents));
        // The program ends (or the run is abandoned) before close().
    }
    QCOMPARE(contentsOf(path), oldContents);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("out")});
}

void TestOutputFile::makeFolder()
{
    QString why;
    QVERIFY2(MakeOutputFolder(scratch(QStringLiteral("a/b/c")), &why), qPrintable(why));
    QVERIFY(QFileInfo(scratch(QStringLiteral("a/b/c"))).isDir());
    // A second call on the same path must succeed: a folder that is already there is no error.
    QVERIFY2(MakeOutputFolder(scratch(QStringLiteral("a/b/c")), &why), qPrintable(why));
    QVERIFY(writeFileContents(scratch(QStringLiteral("a/file")), oldContents));
    QVERIFY(!MakeOutputFolder(scratch(QStringLiteral("a/file/d")), &why));
    // The reason names the part of the path that is in the way, a/file, and not the whole path
    // that was asked for.
    QCOMPARE(why, scratch(QStringLiteral("a/file")) + QStringLiteral(" is a file, not a folder"));
    QVERIFY(::chmod(encoded(scratch(QStringLiteral("a/b"))).constData(), 0500) == 0);
    // The result is kept and the mode put back before anything is checked, because a failing
    // QVERIFY returns at once and would leave a folder that its owner cannot write to.
    const bool refused = !MakeOutputFolder(scratch(QStringLiteral("a/b/new")), &why);
    ::chmod(encoded(scratch(QStringLiteral("a/b"))).constData(), 0700);
    // Root is not held back by permission bits, so the refusal can only be expected from another
    // user.
    if (::geteuid() != 0) {
        QVERIFY(refused);
        QCOMPARE(why, scratch(QStringLiteral("a/b/new")) + QStringLiteral(": Permission denied"));
    }
}

void TestOutputFile::replacementKeepsTheMode_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    // The umask (022 here) narrows a new file: the replacement gets the mode
    // back, the group's write bit among it.
    QTest::newRow("0664: the group keeps its write bit") << 0664 << 0664;
    QTest::newRow("0640") << 0640 << 0640;
    // Under umask 022 a file created with 0606 ends up as 0604, so the mode has to be set again
    // after the creation.
    QTest::newRow("0606: others keep theirs") << 0606 << 0606;
    // A set-id bit vouched for the old contents and must not pass to new ones: 04755 comes back as
    // 0755, and the rest of the mode is kept.
    QTest::newRow("setuid is dropped") << 04755 << 0755;
    QTest::newRow("setgid is dropped") << 02775 << 0775;
}

void TestOutputFile::replacementKeepsTheMode()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // The umask belongs to the whole process. It is fixed here so that the rows mean the same on
    // any machine, and put back right after the write, before the result is checked.
    const mode_t umaskBefore = ::umask(022);
    const QString path = prepare(QStringLiteral("regular"));
    QVERIFY(::chmod(encoded(path).constData(), mode_t(before)) == 0);
    QString why;
    const bool written = WriteOutputFile(path, newContents, &why);
    ::umask(umaskBefore);
    QVERIFY2(written, qPrintable(why));
    QCOMPARE(contentsOf(path), newContents);
    struct stat status {};
    QVERIFY(::stat(encoded(path).constData(), &status) == 0);
    // Compared as octal text, so that a failure prints 664 against 644 and not two decimal
    // numbers.
    QCOMPARE(QString::number(status.st_mode & 07777, 8), QString::number(after, 8));
}

void TestOutputFile::replacementKeepsAccessListsAndAttributes()
{
    const QString path = prepare(QStringLiteral("regular"));
    QVERIFY(::chmod(encoded(path).constData(), 0640) == 0);
    const QByteArray acl = accessControlList();
    // Not each file system keeps these lists, and without one there is nothing to carry over, so
    // the test skips and does not fail.
    if (::setxattr(encoded(path).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
        QSKIP("the scratch folder's file system keeps no access control lists");
    // tmpfs keeps user attributes only on newer kernels.
    const QByteArray note = "made by the bench";
    // Whether the attribute could be set decides whether it is looked for after the write; without
    // this a file system that has no user attributes would fail the test.
    const bool noted = ::setxattr(encoded(path).constData(), "user.note", note.constData(), size_t(note.size()), 0) == 0;
    // A file capability (here: none granted, version 2) goes the way of setuid.
    const QByteArray capability("\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
    // Setting this attribute needs privilege, so its check is also made only where the call
    // succeeded. Unlike the note and the access list, it must be gone afterwards.
    const bool capable = ::setxattr(encoded(path).constData(), "security.capability", capability.constData(),
                                    size_t(capability.size()), 0)
        == 0;

    QString why;
    QVERIFY2(WriteOutputFile(path, newContents, &why), qPrintable(why));
    QCOMPARE(contentsOf(path), newContents);
    QCOMPARE(attribute(path, "system.posix_acl_access"), acl);
    if (noted)
        QCOMPARE(attribute(path, "user.note"), note);
    if (capable)
        QCOMPARE(attribute(path, "security.capability"), QByteArray());
}

void TestOutputFile::replacementIsOnTheDiskBeforeItTakesTheName()
{
    // A power cut after the rename must find the new contents under the
    // name: the replacement is synced before it is renamed, then the folder.
    const QString path = prepare(QStringLiteral("regular"));
    // Passed in place of the default system, it records the calls and hands them on, so the file
    // really is written and its contents can be checked at the end.
    RecordingSystem system;
    QString why;
    QVERIFY2(WriteOutputFile(path, newContents, &why, system), qPrintable(why));
    const QString replacement = system.descriptorOf(QStringLiteral(".out."));
    QVERIFY2(!replacement.isEmpty(), qPrintable(system.calls.join(u'\n')));
    // indexOf compares whole entries, so "fsync 7" is not mistaken for "fsync 70".
    const qsizetype synced = system.calls.indexOf(QStringLiteral("fsync ") + replacement);
    const qsizetype closed = system.calls.indexOf(QStringLiteral("close ") + replacement);
    qsizetype renamed = -1;
    // The temporary name has a part that is not known beforehand, so the rename is found by its
    // beginning and its end.
    for (qsizetype i = 0; i < system.calls.size(); ++i) {
        if (system.calls.at(i).startsWith(QStringLiteral("rename .out.")) && system.calls.at(i).endsWith(QStringLiteral("-> out")))
            renamed = i;
    }
    // Required order: fsync of the replacement, then the rename, with its close before the rename.
    // For example "fsync 7", "close 7", "rename .out.1a2b -> out". Renamed first, the name could
    // lead to a file whose contents are not on the disk yet.
    QVERIFY2(synced >= 0 && renamed > synced && closed < renamed, qPrintable(system.calls.join(u'\n')));
    // The rename is a change to the folder and reaches the disk with the folder's own sync, which
    // has to be the very next entry. The size is tested first so that at() stays in range.
    QVERIFY2(system.calls.size() > renamed + 1 && system.calls.at(renamed + 1).startsWith(QStringLiteral("fsync ")),
             qPrintable(system.calls.join(u'\n')));
    QCOMPARE(contentsOf(path), newContents);
}

void TestOutputFile::failedSyncKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    QTest::newRow("fsync: an I/O error") << "fsync" << EIO << "Input/output error";
    QTest::newRow("fsync: the disk filled as the cache went to it") << "fsync" << ENOSPC << "No space left on device";
    // Here the module puts its own words before the system's text, as "Operation not permitted"
    // alone would not say what was refused. The fsync rows expect the system's text alone.
    QTest::newRow("fchmod") << "fchmod" << EPERM << "its mode cannot be kept: Operation not permitted";
}

void TestOutputFile::failedSyncKeepsTheOldFile()
{
    QFETCH(QString, failing);
    QFETCH(int, error);
    QFETCH(QString, reason);
    const QString path = prepare(QStringLiteral("regular"));
    RecordingSystem system;
    // Strikes the first call of that name and no later one. The old contents expected below mean
    // that this failure has to stop the work before the rename.
    system.failing = failing;
    system.failError = error;
    QString why;
    QVERIFY(!WriteOutputFile(path, newContents, &why, system));
    QCOMPARE(why, reason);
    QCOMPARE(contentsOf(path), oldContents);
    // One name in the folder: the replacement is removed after a failure at this late step too,
    // when its contents were already written.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("out")});
}

void TestOutputFile::firstFileCutShortIsNotLeft()
{
    // A first report on a disk that fills is not left cut under its name.
    if (!mountFullDisk())
        QSKIP("mounting a tmpfs needs root");
    const QString path = m_mounted + QStringLiteral("/report.xml");
    OutputStream stream;
    // ReplaceAtClose also works where there is no old file; the records go to a temporary name
    // until close().
    QVERIFY2(stream.open(path, OutputStream::Existing::ReplaceAtClose), qPrintable(stream.errorString()));
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !stream.write(QByteArray(1000, 'r'));
    QVERIFY(failed);
    // After a failed write close() must not give the file its name, and it says so by returning
    // false. The error text is still that of the write.
    QVERIFY(!stream.close());
    QCOMPARE(stream.errorString(), QStringLiteral("No space left on device"));
    // An empty list: neither the report nor its temporary file remains on the disk.
    QCOMPARE(QDir(m_mounted).entryList(QDir::Hidden | QDir::Files), QStringList());
}

void TestOutputFile::fifoWithASlowReaderIsWaitedFor()
{
    // The reader starts late and reads in small pieces: the writer waits for
    // it (a descriptor left non-blocking fails at the first full pipe).
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    // Opened before the write starts, so the writer finds a reader at once; what is late here is
    // the reading, not the open.
    const int reader = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // 1 MiB is far more than a pipe holds (64 KiB by default on Linux), so the writer has to fill
    // it and wait many times over.
    const QByteArray contents(1024 * 1024, 'x');
    QByteArray got;
    std::atomic_bool stalled{false};
    std::thread reading([&] {
        // Gives the writer time to fill the pipe before anything is taken out, so it really meets
        // a full pipe.
        QThread::msleep(200);
        char buffer[4096];
        for (;;) {
            pollfd ready{reader, POLLIN, 0};
            // The reader's descriptor is non-blocking, so a read from an empty pipe would return
            // -1 and end the loop too early; poll waits for data instead. Its limit of 5 s ends
            // the thread if the writer never sends the rest or never closes.
            if (::poll(&ready, 1, 5000) <= 0) {
                stalled = true;
                return;
            }
            const ssize_t size = ::read(reader, buffer, sizeof buffer);
            // Zero means that the writer has closed its end, the normal way out of the loop.
            if (size <= 0)
                return;
            got.append(buffer, int(size));
        }
    });
    QString why;
    const bool written = WriteOutputFile(path, contents, &why);
    // Joined before anything is checked: a QVERIFY that returned with the thread still running
    // would destroy a joinable std::thread, which ends the program. The join also makes it safe to
    // look at got and to close the reader.
    reading.join();
    ::close(reader);
    QVERIFY2(written, qPrintable(why));
    QVERIFY2(!stalled, "the reader waited 5 s for the rest");
    QCOMPARE(got.size(), contents.size());
}

void TestOutputFile::devices_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("reason"); // empty: written

    // Null and zero are the character devices accepted here; both discard what is written. The
    // others are refused by their numbers, since writing a report to them would reach real
    // hardware or the kernel.
    QTest::newRow("null") << 1 << 3 << "";
    QTest::newRow("zero") << 1 << 5 << "";
    QTest::newRow("mem") << 1 << 1 << "it is a device (1:1), not a file";
    QTest::newRow("port") << 1 << 4 << "it is a device (1:4), not a file";
    QTest::newRow("kmsg") << 1 << 11 << "it is a device (1:11), not a file";
    QTest::newRow("ttyUSB0") << 188 << 0 << "it is a device (188:0), not a file";
    QTest::newRow("ttyS0") << 4 << 64 << "it is a device (4:64), not a file";
    QTest::newRow("watchdog") << 10 << 130 << "it is a device (10:130), not a file";
    QTest::newRow("console") << 5 << 1 << "it is a device (5:1), not a file";
}

void TestOutputFile::devices()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, reason);
    if (!m_dir->makeDevice(QStringLiteral("out"), S_IFCHR, major, minor))
        QSKIP("mknod needs root");
    // A device that is this program's own standard input, output or error is not refused, so a row
    // that expects a refusal would fail when the test runs on that very terminal. Such a row is
    // skipped; the rows for null and zero never are.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat own {};
        if (!reason.isEmpty() && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode)
            && own.st_rdev == makedev(unsigned(major), unsigned(minor)))
            QSKIP("the device is this test's own terminal, which is written");
    }
    const QString path = scratch(QStringLiteral("out"));
    // An accepted device must leave the text empty. A refused one must begin with the reason, so
    // more text may follow it.
    const auto says = [&](const QString &why) { return reason.isEmpty() ? why.isEmpty() : why.startsWith(reason); };
    QString why;
    QCOMPARE(CheckOutputFile(path, &why), reason.isEmpty());
    QVERIFY2(says(why), qPrintable(why));
    QCOMPARE(WriteOutputFile(path, newContents, &why), reason.isEmpty());
    QVERIFY2(says(why), qPrintable(why));
    OutputStream stream;
    // Overwrite does not lift the refusal, and as the last check shows it does not put a regular
    // file in the node's place either.
    QCOMPARE(stream.open(path, OutputStream::Existing::Overwrite), reason.isEmpty());
    QVERIFY2(says(stream.errorString()), qPrintable(stream.errorString()));
    QCOMPARE(int(nodeTypeOf(path)), int(S_IFCHR));
}

void TestOutputFile::standardStreams()
{
    // /dev/stdout is a link to /proc/self/fd/1; it names the program's own
    // standard output wherever that leads (a file here, as the shell makes it).
    const QString out = scratch(QStringLiteral("stdout"));
    QVERIFY(writeFileContents(out, QByteArray()));
    // Keeps the real standard output under a second descriptor, so that it can be put back after
    // the writes.
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(encoded(out).constData(), O_WRONLY | O_APPEND);
    QVERIFY(saved >= 0 && file >= 0);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    QString why;
    // Nothing is checked while the output is redirected: Qt Test reports on standard output, and a
    // message would land in the file under test. Results go into variables and are looked at once
    // the old descriptor is back.
    const bool checked = CheckOutputFile(QStringLiteral("/dev/stdout"), &why);
    const bool written = WriteOutputFile(QStringLiteral("/dev/stdout"), newContents, &why);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QVERIFY2(checked && written, qPrintable(why));
    QCOMPARE(contentsOf(out), newContents);
    // The link itself is neither replaced nor refused, although other links in the last part of a
    // path are.
    QCOMPARE(int(nodeTypeOf(QStringLiteral("/dev/stdout"))), int(S_IFLNK));
}

void TestOutputFile::linkInTheMiddle_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<int>("linkOwner");
    // The rows spell out one rule: a link on the way is refused when its folder is both sticky and
    // writable by all, and the link belongs to neither the folder's owner, root nor the caller.
    // Take away one of these conditions and it is followed.
    QTest::addColumn<bool>("followed");

    // A folder all may write to and sticky, as /tmp, of user 1000.
    QTest::newRow("a shared folder, the link of another user") << 01777 << 1000 << 2000 << false;
    QTest::newRow("a shared folder, the link of its owner") << 01777 << 1000 << 1000 << true;
    QTest::newRow("a shared folder, the link of root") << 01777 << 1000 << 0 << true;
    QTest::newRow("a shared folder, the caller's link") << 01777 << 1000 << int(::geteuid()) << true;
    // The owners are those of the refused row; only the sticky bit is missing.
    QTest::newRow("not sticky: the folder's owner decides") << 0777 << 1000 << 2000 << true;
    // Sticky, but with 0755 others cannot write here, so a stranger could not have put the link
    // there himself.
    QTest::newRow("sticky, not shared") << 01755 << 1000 << 2000 << true;
}

void TestOutputFile::linkInTheMiddle()
{
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(int, linkOwner);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving files to other users needs root");
    const QString shared = scratch(QStringLiteral("shared"));
    const QString target = scratch(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(target));
    QVERIFY(::chown(encoded(shared).constData(), uid_t(folderOwner), gid_t(folderOwner)) == 0);
    QVERIFY(::chmod(encoded(shared).constData(), mode_t(folderMode)) == 0);
    QVERIFY(m_dir->makeLink(target, QStringLiteral("shared/link")));
    // lchown changes the owner of the link; chown would follow it and change the folder it points
    // to.
    QVERIFY(::lchown(encoded(shared + QStringLiteral("/link")).constData(), uid_t(linkOwner), gid_t(linkOwner)) == 0);

    // The link is a folder on the way and report.xml the last part, so the rule about links in the
    // last part does not apply here.
    const QString path = shared + QStringLiteral("/link/report.xml");
    QString why;
    QCOMPARE(CheckOutputFile(path, &why), followed);
    QCOMPARE(WriteOutputFile(path, newContents, &why), followed);
    // The folder call must decide as the two file calls do; otherwise a trace folder could be made
    // where a report is refused.
    QCOMPARE(MakeOutputFolder(shared + QStringLiteral("/link/traces"), &why), followed);
    // Looked up through the target's own path, which shows where the file really went and, in the
    // refused row, that nothing was made behind the link.
    QCOMPARE(QFileInfo::exists(target + QStringLiteral("/report.xml")), followed);
    QCOMPARE(QFileInfo::exists(target + QStringLiteral("/traces")), followed);
    if (!followed)
        QVERIFY2(why.contains(QStringLiteral("link/traces")) || why.contains(QStringLiteral("is a symbolic link of user 2000")),
                 qPrintable(why));
    if (!followed)
        QVERIFY2(why.startsWith(shared + QStringLiteral("/link is a symbolic link of user 2000 in ")), qPrintable(why));
}

void TestOutputFile::identity()
{
    // Names are compared as the files they are, not as texts.
    QVERIFY(QDir().mkpath(scratch(QStringLiteral("real"))));
    QVERIFY(m_dir->makeLink(scratch(QStringLiteral("real")), QStringLiteral("linked")));
    QVERIFY(writeFileContents(scratch(QStringLiteral("real/seq.yaml")), oldContents));
    // A hard link with another name and ending: no comparison of paths could tell that it is the
    // same file.
    QVERIFY(::link(encoded(scratch(QStringLiteral("real/seq.yaml"))).constData(),
                   encoded(scratch(QStringLiteral("hard.xml"))).constData())
            == 0);
    const auto identityOf = [&](const QString &name) {
        OutputIdentity identity;
        QString why;
        // A failure is only logged here, so that the comparison that follows shows which name
        // could not be identified.
        if (!IdentifyOutputFile(scratch(name), &identity, &why))
            qWarning("%s: %s", qPrintable(name), qPrintable(why));
        return identity;
    };
    QCOMPARE(identityOf(QStringLiteral("real/seq.yaml")), identityOf(QStringLiteral("linked/seq.yaml")));
    QCOMPARE(identityOf(QStringLiteral("real/seq.yaml")), identityOf(QStringLiteral("hard.xml")));
    // new.xml does not exist, so it has no inode to compare. Its identity must come from the
    // folder and the last name, and both spellings lead to the folder "real".
    QCOMPARE(identityOf(QStringLiteral("real/./new.xml")), identityOf(QStringLiteral("linked/new.xml")));
    // Two missing files in one folder must stay apart, so the folder alone is not enough.
    QVERIFY(!(identityOf(QStringLiteral("real/new.xml")) == identityOf(QStringLiteral("real/new.json"))));
    QVERIFY(!(identityOf(QStringLiteral("real/seq.yaml")) == identityOf(QStringLiteral("real/new.xml"))));
    QVERIFY(!identityOf(QStringLiteral("real/seq.yaml")).stream);
    OutputIdentity identity;
    QString why;
    QVERIFY(IdentifyOutputFile(QStringLiteral("/dev/stdout"), &identity, &why));
    // Marks a path that leads to one of the program's own standard streams; an ordinary file, as
    // checked above, does not have it set.
    QVERIFY(identity.stream);
}

void TestOutputFile::rotate()
{
    // Newest first: each piece moves to the next name in the list, and what the last name held is
    // dropped.
    const QStringList pieces{scratch(QStringLiteral("t.jsonl")), scratch(QStringLiteral("t.1.jsonl")),
                             scratch(QStringLiteral("t.2.jsonl"))};
    QVERIFY(writeFileContents(pieces.at(0), "newest"));
    // The middle piece is left out on purpose, as a gap must not stop the rotation. After the
    // first one "newest" is in t.1, "oldest" is gone, and t.2 does not exist because t.1 had
    // nothing to hand on.
    QVERIFY(writeFileContents(pieces.at(2), "oldest"));
    QString why;
    QVERIFY2(RotateOutputFiles(pieces, &why), qPrintable(why));
    QVERIFY(!QFileInfo::exists(pieces.at(0)));
    QCOMPARE(contentsOf(pieces.at(1)), QByteArray("newest"));
    QVERIFY(!QFileInfo::exists(pieces.at(2)));
    QVERIFY(writeFileContents(pieces.at(0), "new"));
    // Now there are two pieces to move. The older has to go first: with "new" moved into t.1
    // before "newest" had left it, "newest" would be lost.
    QVERIFY2(RotateOutputFiles(pieces, &why), qPrintable(why));
    QCOMPARE(contentsOf(pieces.at(1)), QByteArray("new"));
    QCOMPARE(contentsOf(pieces.at(2)), QByteArray("newest"));
    // A link among the pieces is not moved.
    QVERIFY(m_dir->makeLink(QStringLiteral("/etc/passwd"), QStringLiteral("t.jsonl")));
    QVERIFY(!RotateOutputFiles(pieces, &why));
    QVERIFY2(why.contains(QStringLiteral("symbolic link")), qPrintable(why));
    QCOMPARE(int(nodeTypeOf(pieces.at(0))), int(S_IFLNK));
}

void TestOutputFile::spillFileReadsBackWhatItTook()
{
    // Set before open(), because the spill file is placed in the folder that TMPDIR names.
    qputenv("TMPDIR", encoded(m_dir->path()));
    SpillFile spill;
    QVERIFY2(spill.open(), qPrintable(spill.errorString()));
    // Nothing under a name in the folder, whatever ends the program.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QByteArray all;
    for (int i = 0; i < 3000; ++i) {
        // The lengths vary, from 3 bytes for piece 0 ("0", a space and a line end) to 100 for
        // piece 96, so the pieces do not line up with a buffer of round size. Together the 3000
        // pieces make 160575 bytes.
        const QByteArray piece = QByteArray::number(i) + ' ' + QByteArray(i % 97, 'x') + '\n';
        QVERIFY(spill.append(piece));
        all += piece;
    }
    QCOMPARE(spill.size(), qint64(all.size()));
    QByteArray back;
    QString why;
    // The pieces handed back need not be cut as they were appended, so they are joined and
    // compared as a whole.
    QVERIFY2(spill.readBack([&](const QByteArray &piece) { back += piece; return true; }, &why), qPrintable(why));
    QCOMPARE(back, all);
    qunsetenv("TMPDIR");
}

void TestOutputFile::spillFileFailureNamesTheFolder()
{
    qputenv("TMPDIR", encoded(m_dir->path()));
    // Declared before the spill file, which uses it, so it is destroyed after it.
    RecordingSystem system;
    SpillFile spill(system);
    QVERIFY2(spill.open(), qPrintable(spill.errorString()));
    QVERIFY(spill.append("first step\n"));
    // Requested only after the first append has succeeded, so the failure falls in the middle of
    // the contents.
    system.failing = QStringLiteral("write");
    system.failError = ENOSPC;
    QVERIFY(!spill.append("second step\n"));
    // The text names the folder and the variable that chose it, so the user can see which disk is
    // full and how to use another.
    const QString said = QStringLiteral("the spill folder %1 (TMPDIR) took no more: No space left on device").arg(m_dir->path());
    QCOMPARE(spill.errorString(), said);
    // Not whole any more: nothing after the gap is taken.
    QVERIFY(!spill.append("third step\n"));
    // The requested failure was used up by the second append, so the system would take this one.
    // The refusal comes from the spill file remembering its error, and the first text stays.
    QCOMPARE(spill.errorString(), said);
    qunsetenv("TMPDIR");
}

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, so its moc output has to be included here at the end.
QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
