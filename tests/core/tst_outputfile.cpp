// Output files on every kind of path a user (or an attacker) can name: device
// nodes, symbolic links, FIFOs, folders, existing files and a full disk. The
// nodes are made with mknod in a scratch folder, never the system's own;
// the full disk is a tmpfs of 8 KiB mounted there. Both need root (as CI
// runs); without it those rows are skipped.

#include "core/outputfile.h"
#include "tests/support/filecontents.h"
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Qt Test calls init before each row, which gives the row a scratch folder of its own in m_dir. In
// most tests prepare then turns a kind word into a node there, usually named "out", and the test
// hands that path to WriteOutputFile, CheckOutputFile or OutputStream. Afterwards it compares the
// returned flag, a part of the reason text, the type of node left at the path and, for regular
// files, the contents. An empty path from prepare means that the node could not be made, and the
// row is skipped. The two constants differ so that a kept file can be told from a replaced one.
const QByteArray oldContents = "yesterday's report\n";
const QByteArray newContents = "<testsuites/>\n";

// Gives the bytes that POSIX calls such as open, chmod and link expect. The callers take
// constData() of the temporary inside the call itself, because the pointer dies with the temporary
// at the end of that expression.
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
    // Atomic because the worker sets it while this thread polls it. The worker holds it by
    // reference, so both branches below join the thread before this function may return.
    std::atomic_bool done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms, so quick work costs a few milliseconds, and work that hangs is given up
    // after 5000 ms.
    while (!done && waited.elapsed() < 5000)
        QThread::msleep(5);
    // Read once, so that the branch and the returned verdict agree even if the work finishes just
    // after the time limit.
    const bool finished = done;
    if (!finished) {
        // With O_NONBLOCK this open returns at once though no writer is there yet, and the
        // presence of a reader releases a writer blocked in its own open. The descriptor stays
        // open until the worker is joined; closed sooner, it could leave the worker writing to a
        // FIFO without a reader.
        const int reader = ::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK);
        worker.join();
        ::close(reader);
    } else {
        worker.join();
    }
    return finished;
}

} // namespace

// Qt Test takes the private slots as test functions, the slots ending in _data as the row tables
// of their namesakes, and init and cleanup as the steps around each row.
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

private:
    bool mountFullDisk();
    // Makes the row's path: "regular", "null", "full", "symlink", "folder",
    // "block", "missing", "no folder", "symlink to folder".
    QString prepare(const QString &kind);
    // Only composes a path and creates nothing. It needs m_dir, so it may be called between init
    // and cleanup but not outside them.
    QString scratch(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<ScratchNodes> m_dir;
    // Mount point of the small tmpfs, filled by mountFullDisk; it stays empty in tests that mount
    // nothing.
    QString m_mounted;
};

void TestOutputFile::init()
{
    m_dir = std::make_unique<ScratchNodes>();
    // A failure here keeps the test function from running, so the tests use m_dir without checking
    // it again.
    QVERIFY(m_dir->isValid());
}

void TestOutputFile::cleanup()
{
    // Cleanup also runs after a failed or skipped row, whose macro has already returned from the
    // test function. That is why the folder is released here and not at the end of the tests.
    m_mounted.clear();
    m_dir.reset();
}

// Returns false when mountDisk gives back no path, which the callers turn into a skipped test. On
// success m_mounted holds the folder to write in.
bool TestOutputFile::mountFullDisk()
{
    m_mounted = m_dir->mountDisk(QStringLiteral("disk"), 8);
    return !m_mounted.isEmpty();
}

// Returns an empty string only when makeDevice fails. The word "missing" has no branch of its own:
// it falls through to the last return, which names a path where nothing was made. A new kind
// therefore needs a branch here, or its row runs as if it were "missing".
QString TestOutputFile::prepare(const QString &kind)
{
    const QString path = scratch(QStringLiteral("out"));
    if (kind == QLatin1String("regular")) {
        writeFileContents(path, oldContents);
    } else if (kind == QLatin1String("null")) {
        // On Linux the character device 1:3 is the null device and 1:7 the full one. A node with
        // these numbers behaves like the system's, whatever its name and folder.
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFCHR, 1, 3))
            return QString();
    } else if (kind == QLatin1String("full")) {
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFCHR, 1, 7))
            return QString();
    } else if (kind == QLatin1String("block")) {
        if (!m_dir->makeDevice(QStringLiteral("out"), S_IFBLK, 7, 250))
            return QString();
    } else if (kind == QLatin1String("symlink")) {
        // The target gets known contents, so that the tests can read it afterwards and see that
        // nothing was written through the link.
        writeFileContents(scratch(QStringLiteral("passwd")), oldContents);
        m_dir->makeLink(scratch(QStringLiteral("passwd")), QStringLiteral("out"));
    } else if (kind == QLatin1String("dangling symlink")) {
        m_dir->makeLink(scratch(QStringLiteral("nowhere")), QStringLiteral("out"));
    } else if (kind == QLatin1String("folder")) {
        QDir().mkpath(path);
    } else if (kind == QLatin1String("no folder")) {
        // The folder is left out on purpose, so the path fails at its parent and not at its last
        // part.
        return scratch(QStringLiteral("no-such-folder/out"));
    } else if (kind == QLatin1String("inside a symlinked folder")) {
        // Only the last part of the path is refused as a link.
        QDir().mkpath(scratch(QStringLiteral("real")));
        // The returned path linked/out leads to real/out. The link is a folder on the way, while
        // the last part is an ordinary name, so the write is expected to succeed.
        m_dir->makeLink(scratch(QStringLiteral("real")), QStringLiteral("linked"));
        return scratch(QStringLiteral("linked/out"));
    }
    return path;
}

void TestOutputFile::wholeFile_data()
{
    QTest::addColumn<QString>("kind");
    // The return value expected from WriteOutputFile. The column contentsAfter is compared only in
    // rows whose typeAfter is S_IFREG; elsewhere it is a filler.
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason"); // a part of it
    QTest::addColumn<int>("typeAfter");  // S_IFREG, S_IFCHR, ... (0: nothing)
    QTest::addColumn<QByteArray>("contentsAfter");

    QTest::newRow("nothing there yet") << "missing" << true << "" << int(S_IFREG) << newContents;
    QTest::newRow("a regular file") << "regular" << true << "" << int(S_IFREG) << newContents;
    QTest::newRow("inside a symlinked folder") << "inside a symlinked folder" << true << "" << int(S_IFREG) << newContents;
    QTest::newRow("a null device discards") << "null" << true << "" << int(S_IFCHR) << QByteArray();
    QTest::newRow("a full device") << "full" << false << "No space left on device" << int(S_IFCHR) << QByteArray();
    QTest::newRow("a block device") << "block" << false << "it is a block device" << int(S_IFBLK) << QByteArray();
    // The expected text stops before the target, because that path lies in the scratch folder and
    // changes from run to run. The type stays S_IFLNK, which shows that the link itself was not
    // replaced by a file.
    QTest::newRow("a symbolic link") << "symlink" << false << "it is a symbolic link to " << int(S_IFLNK) << QByteArray();
    QTest::newRow("a dangling symbolic link") << "dangling symlink" << false << "it is a symbolic link to " << int(S_IFLNK)
                                             << QByteArray();
    QTest::newRow("a folder") << "folder" << false << "it is a folder, not a file" << int(S_IFDIR) << QByteArray();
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
    QVERIFY2(why.contains(reason), qPrintable(why));
    QCOMPARE(int(nodeTypeOf(path)), typeAfter);
    if (typeAfter == S_IFREG)
        QCOMPARE(contentsOf(path), contentsAfter);
    // What a link pointed to is untouched.
    if (kind == QLatin1String("symlink"))
        QCOMPARE(contentsOf(scratch(QStringLiteral("passwd"))), oldContents);
    if (kind == QLatin1String("dangling symlink"))
        QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("nowhere"))));
    // No temporary file is left beside it.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files | QDir::System);
    // A leftover temporary file is recognised by its leading dot, which is why the listing asks
    // for hidden entries. None of the nodes that prepare makes has a name of that form.
    for (const QString &name : left)
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

void TestOutputFile::wholeFileReplacesARegularFileByRename()
{
    // A reader that has the old file open (or a hard link to it) keeps the
    // old contents: the new file took the name, the old was never truncated.
    const QString path = prepare(QStringLiteral("regular"));
    // An unusual mode, so that the comparison at the end shows the new file took over the
    // permissions of the one it replaced and not the defaults of a fresh file.
    QVERIFY(::chmod(encoded(path).constData(), 0640) == 0);
    const QString link = scratch(QStringLiteral("old"));
    // The second name shares the inode of the old file. Truncating the file in place would change
    // both names, while a rename moves only the first name to a new inode.
    QVERIFY(::link(encoded(path).constData(), encoded(link).constData()) == 0);
    QString why;
    QVERIFY2(WriteOutputFile(path, newContents, &why), qPrintable(why));
    QCOMPARE(contentsOf(path), newContents);
    QCOMPARE(contentsOf(link), oldContents);
    struct stat status {};
    QVERIFY(::stat(encoded(path).constData(), &status) == 0);
    // st_mode also holds the file type, so the mask 07777 cuts it down to the permission bits
    // before the comparison.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

void TestOutputFile::wholeFileOnAFullDiskKeepsTheOldFile()
{
    if (!mountFullDisk())
        QSKIP("mounting a tmpfs needs root");
    const QString path = m_mounted + QStringLiteral("/report.xml");
    QVERIFY(writeFileContents(path, oldContents));
    QString why;
    // 64 KiB is eight times the size of the disk, so the write must fail however the space is
    // shared out. The old file of 19 bytes has to survive that.
    QVERIFY(!WriteOutputFile(path, QByteArray(64 * 1024, 'x'), &why));
    QCOMPARE(why, QStringLiteral("No space left on device"));
    QCOMPARE(contentsOf(path), oldContents);
    // The listing includes hidden files, so a temporary file left behind by the failed write would
    // show up as a second entry.
    QCOMPARE(QDir(m_mounted).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("report.xml")});
}

void TestOutputFile::fifoWithoutAReaderIsAnErrorAtOnce()
{
    const QString path = scratch(QStringLiteral("fifo"));
    QVERIFY(m_dir->makeFifo(QStringLiteral("fifo")));
    // Starts as true, so the later check passes only if the call really returned false.
    bool written = true;
    QString why;
    // The lambda writes to written and why on the worker thread. They may be read afterwards
    // because finishesAtOnce joins that thread before it returns.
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
    // The reader must exist before the write, which is otherwise refused. O_NONBLOCK lets one
    // thread open both ends in turn, since a blocking open for reading would wait for a writer
    // that comes later.
    const int reader = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QString why;
    QVERIFY2(WriteOutputFile(path, newContents, &why), qPrintable(why));
    char buffer[64] = {};
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // The 14 bytes fit into both the FIFO and the buffer, so one read gets them. If read fails
    // with -1, QByteArray measures the cleared buffer up to its first zero byte, gets an empty
    // array, and the comparison fails.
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
    // Refuse concerns regular files that already exist; a FIFO that is there with a reader is
    // opened all the same.
    QVERIFY2(stream.open(path, OutputStream::Existing::Refuse), qPrintable(stream.errorString()));
    QVERIFY(stream.write("first\n"));
    ::close(reader);
    QVERIFY(!stream.write("second\n"));
    QVERIFY2(stream.errorString().contains(QStringLiteral("stopped reading")), qPrintable(stream.errorString()));
    // close() reports success although a write failed before it. A caller learns of the loss from
    // write() and errorString(), not from here.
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
    // The reason column serves twice: a row without a reason expects the check to pass, a row with
    // one expects it to fail with that text.
    QCOMPARE(CheckOutputFile(path, &why), reason.isEmpty());
    QVERIFY2(why.contains(reason), qPrintable(why));
    // A check changes nothing.
    if (kind == QLatin1String("regular"))
        QCOMPARE(contentsOf(path), oldContents);
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(path));
}

void TestOutputFile::streamOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("opened");
    // True for one kind of refusal alone, a regular file in the way without overwrite. A link or a
    // folder also fails to open but leaves this false, so a caller can tell when asking for
    // overwrite would help.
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
    // Overwrite does not lift the refusal of links: the outcome is the same as in the row before.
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
        // The contents go out in two parts, 5 and 9 bytes, so the final comparison also shows that
        // a second write adds to the first.
        QVERIFY(stream.write(newContents.left(5)));
        QVERIFY(stream.write(newContents.mid(5)));
        // The null device row comes through here too, so sync() has to report success for a node
        // that has nothing to put on a disk.
        QVERIFY2(stream.sync(), qPrintable(stream.errorString()));
        QVERIFY2(stream.close(), qPrintable(stream.errorString()));
    } else {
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
    // The name already leads to an empty new file before the first write, so Overwrite replaces at
    // open. ReplaceAtClose, tested further down, keeps the old file until close().
    QCOMPARE(contentsOf(path), QByteArray());
    QVERIFY(stream.write(newContents));
    QVERIFY(stream.close());
    QCOMPARE(contentsOf(path), newContents);
    QCOMPARE(contentsOf(link), oldContents);
}

void TestOutputFile::streamToAFullDevice()
{
    const QString path = prepare(QStringLiteral("full"));
    if (path.isEmpty())
        QSKIP("mknod needs root");
    OutputStream stream;
    QVERIFY2(stream.open(path, OutputStream::Existing::Refuse), qPrintable(stream.errorString()));
    // Opening the device works and the first write fails, so the stream must report the error with
    // the record concerned and not hold it back until close().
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
    const QByteArray record(1000, 'r');
    bool failed = false;
    // Eight records of 1000 bytes come to 8000 and fit into 8192; the ninth does not. The bound of
    // 100 ends the loop should no write ever fail.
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
        // The block ends the life of the stream without close(), so its destructor has to throw
        // the unfinished replacement away.
        OutputStream stream;
        QVERIFY2(stream.open(path, OutputStream::Existing::ReplaceAtClose), qPrintable(stream.errorString()));
        QVERIFY(stream.write(newContents));
        // The program ends (or the run is abandoned) before close().
    }
    QCOMPARE(contentsOf(path), oldContents);
    // The full listing, hidden files included, holds nothing but the old file: the temporary file
    // went with the stream.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files), QStringList{QStringLiteral("out")});
}

void TestOutputFile::makeFolder()
{
    QString why;
    QVERIFY2(MakeOutputFolder(scratch(QStringLiteral("a/b/c")), &why), qPrintable(why));
    QVERIFY(QFileInfo(scratch(QStringLiteral("a/b/c"))).isDir());
    // Making a folder that is already there counts as success, so callers need not test for it
    // first.
    QVERIFY2(MakeOutputFolder(scratch(QStringLiteral("a/b/c")), &why), qPrintable(why));
    QVERIFY(writeFileContents(scratch(QStringLiteral("a/file")), oldContents));
    QVERIFY(!MakeOutputFolder(scratch(QStringLiteral("a/file/d")), &why));
    // The reason names the part of the path that is in the way, a/file, and not the folder that
    // was asked for, a/file/d.
    QCOMPARE(why, scratch(QStringLiteral("a/file")) + QStringLiteral(" is a file, not a folder"));
    QVERIFY(::chmod(encoded(scratch(QStringLiteral("a/b"))).constData(), 0500) == 0);
    // The result is kept in a variable and the mode is restored before anything is checked. A
    // failing macro would otherwise return with a/b still closed to writing, and the scratch
    // folder could not be emptied by an ordinary user.
    const bool refused = !MakeOutputFolder(scratch(QStringLiteral("a/b/new")), &why);
    ::chmod(encoded(scratch(QStringLiteral("a/b"))).constData(), 0700);
    // Root passes over permission bits, so the refusal can be expected only when the test runs as
    // another user.
    if (::geteuid() != 0) {
        QVERIFY(refused);
        QCOMPARE(why, scratch(QStringLiteral("a/b/new")) + QStringLiteral(": Permission denied"));
    }
}

// Runs the class under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
