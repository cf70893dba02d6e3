// The built program writing its traces to paths of every kind, as root (as CI
// runs) would: an existing trace, a symbolic link to a file that must not
// change, a FIFO nobody reads, a device node, a file where the folder should
// be and a full disk. Device nodes are made with mknod and the full disk is
// an 8 KiB tmpfs, both in a scratch folder; without root those rows skip.

#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Only guards against a hang; every run here takes a second or two.
constexpr int ProcessTimeoutMs = 60000;

const QByteArray oldTrace = R"({"time":5,"direction":"sent","bytes":"05","note":"yesterday"})" "\n";
const QByteArray precious = "root:x:0:0:root:/root:/bin/bash\n";

// The program without a display and with settings of the test's own.
QProcessEnvironment offscreen(const QString &configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome);
    return environment;
}

ProgramResult run(const QStringList &arguments, const QString &configHome)
{
    return ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), arguments, ProcessTimeoutMs, offscreen(configHome));
}

} // namespace

class TestOutputPaths : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowTrace_data();
    void windowTrace();
    void windowTraceOverwrite();
    void windowTraceThatWouldReplaceAFile_data();
    void windowTraceThatWouldReplaceAFile();
    void runnerTraces_data();
    void runnerTraces();
    void runnerTraceOnAFullDisk_data();
    void runnerTraceOnAFullDisk();
    void runnerTraceFolderThatCannotBeMade();

private:
    // Makes what the row names at path: "nothing", "trace", "symlink",
    // "dangling symlink", "fifo", "null", "file". False when this user may
    // not (mknod needs root).
    bool prepare(const QString &what, const QString &path);
    QString scratch(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<ScratchNodes> m_dir;
};

void TestOutputPaths::init()
{
    m_dir = std::make_unique<ScratchNodes>();
    QVERIFY(m_dir->isValid());
    QVERIFY(writeFileContents(scratch(u"passwd"_s), precious));
    QVERIFY(writeFileContents(scratch(u"sequence.yaml"_s), "name: quick\nsteps:\n  - command: Reset\n"));
}

void TestOutputPaths::cleanup()
{
    m_dir.reset();
}

bool TestOutputPaths::prepare(const QString &what, const QString &path)
{
    const QString name = QDir(m_dir->path()).relativeFilePath(path);
    if (what == u"trace"_s)
        return writeFileContents(path, oldTrace);
    if (what == u"symlink"_s)
        return m_dir->makeLink(scratch(u"passwd"_s), name);
    if (what == u"dangling symlink"_s)
        return m_dir->makeLink(scratch(u"nowhere"_s), name);
    if (what == u"fifo"_s)
        return m_dir->makeFifo(name);
    if (what == u"null"_s)
        return m_dir->makeDevice(name, S_IFCHR, 1, 3);
    if (what == u"file"_s)
        return writeFileContents(path, "not a folder\n");
    return true;
}

void TestOutputPaths::windowTrace_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<QString>("error"); // after "cardtool: cannot write the trace to PATH: "

    QTest::newRow("yesterday's trace") << "trace" << "the file exists (--overwrite replaces it)";
    QTest::newRow("a symbolic link") << "symlink" << "it is a symbolic link to ";
    QTest::newRow("a dangling symbolic link") << "dangling symlink" << "it is a symbolic link to ";
    QTest::newRow("a FIFO nobody reads") << "fifo" << "it is a FIFO and no program is reading it";
}

void TestOutputPaths::windowTrace()
{
    // Refused at start with exit 2, before a window or port opens; what was
    // there is as it was.
    QFETCH(QString, there);
    QFETCH(QString, error);
    const QString path = scratch(u"t.jsonl"_s);
    QVERIFY(prepare(there, path));
    const ProgramResult finished = run({u"--simulate"_s, u"--trace"_s, path}, m_dir->path());
    QCOMPARE(finished.exitCode, 2);
    QVERIFY2(finished.err.startsWith(u"cardtool: cannot write the trace to "_s + path + u": "_s + error),
             qPrintable(finished.err));
    if (there == u"trace"_s)
        QCOMPARE(contentsOf(path), oldTrace);
    QCOMPARE(contentsOf(scratch(u"passwd"_s)), precious);
    QVERIFY(!QFileInfo::exists(scratch(u"nowhere"_s)));
}

void TestOutputPaths::windowTraceThatWouldReplaceAFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // @T@: the trace's path, @R@: a recording, @D@: a device, @T2@: an old piece
    QTest::addColumn<QString>("error");

    QTest::newRow("the recording being replayed")
        << QStringList{u"--simulate"_s, u"--replay"_s, u"@R@"_s, u"--trace"_s, u"@R@"_s, u"--overwrite"_s}
        << u"cardtool: cannot write --trace @R@: it is the same file as --replay @R@"_s;
    QTest::newRow("a page made from the trace it would replace")
        << QStringList{u"--show-trace"_s, u"@R@"_s, u"--html"_s, u"@R@"_s}
        << u"cardtool: cannot write --html @R@: it is the same file as the trace @R@"_s;
    QTest::newRow("a piece of yesterday's trace")
        << QStringList{u"--simulate"_s, u"--trace"_s, u"@T@"_s, u"--trace-max"_s, u"1M"_s, u"--trace-keep"_s, u"2"_s}
        << u"cardtool: cannot write the trace to @T2@: the file exists (--overwrite replaces it)"_s;
    QTest::newRow("a serial device")
        << QStringList{u"--simulate"_s, u"--trace"_s, u"@D@"_s}
        << u"cardtool: cannot write the trace to @D@: it is a device (188:0), not a file"_s;
}

void TestOutputPaths::windowTraceThatWouldReplaceAFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const QString trace = scratch(u"t.jsonl"_s);
    const QString recording = scratch(u"r.jsonl"_s);
    QVERIFY(QFile::copy(QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/production-check.jsonl"), recording));
    QVERIFY(writeFileContents(scratch(u"t.2.jsonl"_s), oldTrace));
    const bool device = m_dir->makeDevice(u"ttyUSB0"_s, S_IFCHR, 188, 0);
    if (arguments.contains(u"@D@"_s) && !device)
        QSKIP("mknod needs root");
    const auto expand = [&](QString text) {
        return text.replace(u"@T2@"_s, scratch(u"t.2.jsonl"_s))
            .replace(u"@T@"_s, trace)
            .replace(u"@R@"_s, recording)
            .replace(u"@D@"_s, scratch(u"ttyUSB0"_s));
    };
    QStringList expanded;
    for (const QString &argument : std::as_const(arguments))
        expanded << expand(argument);
    const QByteArray recorded = contentsOf(recording);
    const ProgramResult finished = run(expanded, m_dir->path());
    QCOMPARE(finished.exitCode, 2);
    QVERIFY2(finished.err.startsWith(expand(error)), qPrintable(finished.err));
    QCOMPARE(contentsOf(recording), recorded);
    QCOMPARE(contentsOf(scratch(u"t.2.jsonl"_s)), oldTrace);
    QVERIFY(!QFileInfo::exists(trace));
}

void TestOutputPaths::windowTraceOverwrite()
{
    // With --overwrite the window starts on a new, empty trace.
    const QString path = scratch(u"t.jsonl"_s);
    QVERIFY(prepare(u"trace"_s, path));
    ProgramRun process(QStringLiteral(CARDTOOL_PROGRAM), {u"--simulate"_s, u"--trace"_s, path, u"--overwrite"_s});
    process.setEnvironment(offscreen(m_dir->path()));
    QVERIFY(process.start(ProcessTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), QByteArray(), ProcessTimeoutMs);
    QVERIFY(process.isRunning());
}

void TestOutputPaths::runnerTraces_data()
{
    QTest::addColumn<QString>("there");   // at DIR/sim-2.jsonl
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");   // the start of stderr; empty: none

    QTest::newRow("nothing") << "nothing" << false << 0 << "";
    QTest::newRow("an earlier run's trace")
        << "trace" << false << 2
        << "cardtool run: cannot write the trace to %1: the file exists (--overwrite replaces the traces of an earlier run)";
    QTest::newRow("an earlier run's trace, --overwrite") << "trace" << true << 0 << "";
    QTest::newRow("a symbolic link to a system file")
        << "symlink" << false << 2 << "cardtool run: cannot write the trace to %1: it is a symbolic link to ";
    QTest::newRow("a symbolic link, --overwrite")
        << "symlink" << true << 2 << "cardtool run: cannot write the trace to %1: it is a symbolic link to ";
    QTest::newRow("a FIFO nobody reads")
        << "fifo" << false << 2 << "cardtool run: cannot write the trace to %1: it is a FIFO and no program is reading it";
    QTest::newRow("a null device node") << "null" << false << 0 << "";
}

void TestOutputPaths::runnerTraces()
{
    QFETCH(QString, there);
    QFETCH(bool, overwrite);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    const QString folder = scratch(u"traces"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString second = folder + u"/sim-2.jsonl"_s;
    if (!prepare(there, second))
        QSKIP("mknod needs root");
    QStringList arguments{u"run"_s, u"--simulate"_s, u"2"_s, scratch(u"sequence.yaml"_s), u"--trace"_s, folder};
    if (overwrite)
        arguments << u"--overwrite"_s;
    const ProgramResult finished = run(arguments, m_dir->path());
    QCOMPARE(finished.exitCode, exitCode);
    if (error.isEmpty())
        QCOMPARE(finished.err, QString());
    else
        QVERIFY2(finished.err.startsWith(error.arg(second)), qPrintable(finished.err));

    QCOMPARE(contentsOf(scratch(u"passwd"_s)), precious);
    if (exitCode == 0) {
        QVERIFY(contentsOf(folder + u"/sim-1.jsonl"_s).contains("\n{\"time\":"));
        if (there == u"null"_s)
            QCOMPARE(int(nodeTypeOf(second)), int(S_IFCHR));
        else
            QVERIFY(contentsOf(second).contains("\n{\"time\":"));
    } else {
        // Refused before any port opened: no new trace is left behind, and
        // what was there is as it was.
        QVERIFY(!QFileInfo::exists(folder + u"/sim-1.jsonl"_s));
        if (there == u"trace"_s)
            QCOMPARE(contentsOf(second), oldTrace);
    }
}

void TestOutputPaths::runnerTraceOnAFullDisk_data()
{
    QTest::addColumn<int>("freePages"); // of 4 KiB, left on the disk for the trace
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saying");

    // Full from the start: the trace's header cannot be written, nothing runs.
    QTest::newRow("full at the start") << 0 << 2 << "cardtool run: cannot write the trace to %1: No space left on device";
    // Full in the middle of the run: the run goes on and says at its end which
    // trace lost records and why, as a report that could not be written.
    QTest::newRow("full during the run") << 1 << 3 << "cardtool run: cannot write the trace to %1: No space left on device";
}

void TestOutputPaths::runnerTraceOnAFullDisk()
{
    QFETCH(int, freePages);
    QFETCH(int, exitCode);
    QFETCH(QString, saying);

    QVERIFY(QDir().mkpath(scratch(u"disk"_s)));
    const int pages = 4;
    const QString disk = m_dir->mountDisk(u"disk"_s, pages * 4);
    if (disk.isEmpty())
        QSKIP("mounting a tmpfs needs root");
    QFile filler(disk + u"/filler"_s);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QVERIFY(filler.write(QByteArray((pages - freePages) * 4096, 'f')) == (pages - freePages) * 4096 && filler.flush());
    filler.close();
    // A sequence whose trace is well over a page.
    QVERIFY(writeFileContents(scratch(u"long.yaml"_s), "name: long\nsteps:\n  - repeat: 20\n    steps:\n      - command: Reset\n"));

    const QString folder = disk + u"/traces"_s;
    const ProgramResult finished = run({u"run"_s, u"--simulate"_s, u"1"_s, scratch(u"long.yaml"_s), u"--trace"_s, folder},
                                  m_dir->path());
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2(finished.err.contains(saying.arg(folder + u"/sim-1.jsonl"_s)), qPrintable(finished.err));
}

void TestOutputPaths::runnerTraceFolderThatCannotBeMade()
{
    // The reason is given: here a file stands where a folder would go.
    QVERIFY(prepare(u"file"_s, scratch(u"runs"_s)));
    const QString folder = scratch(u"runs/tonight"_s);
    const ProgramResult finished = run({u"run"_s, u"--simulate"_s, u"1"_s, scratch(u"sequence.yaml"_s), u"--trace"_s, folder},
                                  m_dir->path());
    QCOMPARE(finished.exitCode, 2);
    QVERIFY2(finished.err.startsWith(u"cardtool run: cannot make the trace folder %1: %2 is a file, not a folder"_s
                                         .arg(folder, scratch(u"runs"_s))),
             qPrintable(finished.err));
}

QTEST_GUILESS_MAIN(TestOutputPaths)
#include "tst_outputpaths.moc"
