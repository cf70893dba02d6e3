// Where the built "cardtool run" writes, on the paths a slip of the hand or
// another user can give it: a report that names the run's own sequence or
// recording, two reports on one file, a disk or a spill folder that fills,
// a serial device, a link planted in a shared folder, a trace bounded by
// --trace-max. Each checks what is left on the disk afterwards.

#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"
#include "tests/support/scratchnodes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Only guards against a hang; the runs here take seconds.
constexpr int ProcessTimeoutMs = 120000;

// Puts the "run" subcommand before the arguments, so callers list only what follows it. The
// environment defaults to the test's own; a test that must change one variable passes an altered
// copy, which reaches the child process alone.
ProgramResult runCardtool(const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM), QStringList{u"run"_s} + arguments, ProcessTimeoutMs,
                           environment);
}

// Names no units, so the tests that use it for a plain run add --simulate 1. It is also the
// expected contents when a test checks that the sequence file was left alone.
const QByteArray oneStep("steps:\n  - command: Reset\n");
// Stands in for the report of an earlier run. It is compared byte for byte afterwards, so an
// emptied, cut or replaced file shows up.
const QByteArray oldReport("<?xml version=\"1.0\"?>\n<testsuites name=\"yesterday\"/>\n");

// Fills the disk at folder to its last byte.
bool fill(const QString &folder)
{
    // The filler stays in the folder, so later listings of that folder contain it. Call this only
    // on a small disk mounted for the test: on an ordinary folder the loops would go on until the
    // real disk is full.
    QFile filler(folder + u"/filler"_s);
    // Unbuffered, so each write reaches the system at once and reports the full disk itself. With
    // Qt's buffer a write could be accepted and fail only at a later flush.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray page(4096, 'f');
    // Ends at the first short or failed write. Less than a page may still be free then, which the
    // single bytes below use up.
    while (filler.write(page) == page.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
    // True says that the filler could be opened and written until the system took no more; false,
    // that it could not be opened at all.
    return true;
}

// Hidden and system entries are listed too, so a leftover temporary file with a dot name is not
// missed. Folders are not listed. The order by name lets two listings be compared directly.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Each test runs the built program as a child process, then judges the exit code, the error text
// and what lies on the disk. The expected codes are 0 for a good run, 2 for an output refused
// beforehand and 3 for a report that could not be written.
class TestRunOutputs : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test calls this after each test and each data row, failed and skipped ones included, so
    // no row sees the files of another.
    void cleanup() { m_dir.reset(); }

    void outputThatIsAnInputIsRefused_data();
    void outputThatIsAnInputIsRefused();
    void fullDiskKeepsTheOldReport_data();
    void fullDiskKeepsTheOldReport();
    void fullSpillFolderIsNamed();
    void serialDeviceIsNoReport();
    void reportToStandardOutput();
    void plantedLinkIsNotFollowed();
    void traceMaxCutsTheTrace();

private:
    // Needs m_dir, so it works only between init() and cleanup(), not in the _data functions.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<ScratchNodes> m_dir;
};

void TestRunOutputs::init()
{
    m_dir = std::make_unique<ScratchNodes>();
    // If this fails, Qt Test does not run the test body, which uses m_dir unchecked.
    QVERIFY(m_dir->isValid());
}

// Qt Test calls this before init(), when there is no scratch folder yet. That is why the rows hold
// placeholders, which the test itself expands once the paths are known.
void TestRunOutputs::outputThatIsAnInputIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments"); // @SEQ@: the sequence, @REC@: a recording, @DIR@: the scratch folder
    QTest::addColumn<QString>("error");

    QTest::newRow("--junit names the sequence")
        << QStringList{u"--simulate"_s, u"1"_s, u"@SEQ@"_s, u"--junit"_s, u"@SEQ@"_s}
        << u"cardtool run: cannot write --junit @SEQ@: it is the same file as the sequence @SEQ@"_s;
    // linked.yaml is a hard link to the sequence. Tidying the path or resolving symbolic links
    // would still leave two different names, so only the identity of the file shows that they are
    // one.
    QTest::newRow("--json names the sequence by another name")
        << QStringList{u"--simulate"_s, u"1"_s, u"@SEQ@"_s, u"--json"_s, u"@DIR@/./linked.yaml"_s}
        << u"cardtool run: cannot write --json @DIR@/./linked.yaml: it is the same file as the sequence @SEQ@"_s;
    QTest::newRow("--junit names the recording being replayed")
        << QStringList{u"--replay"_s, u"@REC@"_s, u"@SEQ@"_s, u"--junit"_s, u"@REC@"_s}
        << u"cardtool run: cannot write --junit @REC@: it is the same file as --replay @REC@"_s;
    // r.x does not exist before the run, so here there is no file on the disk to compare. The
    // error falls on --json and names --junit as the other.
    QTest::newRow("--junit and --json name one file")
        << QStringList{u"--simulate"_s, u"1"_s, u"@SEQ@"_s, u"--junit"_s, u"@DIR@/r.x"_s, u"--json"_s, u"@DIR@/r.x"_s}
        << u"cardtool run: cannot write --json @DIR@/r.x: it is the same file as --junit @DIR@/r.x"_s;
    // The trace of a replay is expected under the recording's own file name, so a trace folder
    // that is the recording's folder lands on the recording. --overwrite does not lift the
    // refusal.
    QTest::newRow("a trace names the recording being replayed")
        << QStringList{u"--replay"_s, u"@DIR@/replay.jsonl"_s, u"@SEQ@"_s, u"--trace"_s, u"@DIR@"_s, u"--overwrite"_s}
        << u"cardtool run: cannot write the trace @DIR@/replay.jsonl: it is the same file as --replay @DIR@/replay.jsonl"_s;
    // With --simulate 1 the trace is sim-1.jsonl. The error is worded for the trace, though it is
    // the report that was given the trace's name.
    QTest::newRow("a report names a trace of the run")
        << QStringList{u"--simulate"_s, u"1"_s, u"@SEQ@"_s, u"--trace"_s, u"@DIR@"_s, u"--json"_s, u"@DIR@/sim-1.jsonl"_s}
        << u"cardtool run: cannot write the trace @DIR@/sim-1.jsonl: it is the same file as --json @DIR@/sim-1.jsonl"_s;
}

void TestRunOutputs::outputThatIsAnInputIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const QString sequence = writeInput(m_dir->path(), u"seq.yaml"_s, oneStep);
    QVERIFY(::link(QFile::encodeName(sequence).constData(), QFile::encodeName(path(u"linked.yaml"_s)).constData()) == 0);
    const QString recording = path(u"rec.jsonl"_s);
    // A copy, so that a run which does write to its recording spoils this one and not the example
    // in the source tree.
    QVERIFY(QFile::copy(QStringLiteral(CARDTOOL_SOURCE_DIR "/examples/production-check.jsonl"), recording));
    QVERIFY(QFile::copy(recording, path(u"replay.jsonl"_s)));
    const QByteArray recorded = contentsOf(recording);
    // Takes the text by value because replace() changes it in place. With the scratch folder
    // /tmp/x, "@DIR@/r.x" becomes "/tmp/x/r.x". Arguments and expected error go through the same
    // expansion, so their paths agree.
    const auto expand = [&](QString text) {
        return text.replace(u"@SEQ@"_s, sequence).replace(u"@REC@"_s, recording).replace(u"@DIR@"_s, m_dir->path());
    };
    QStringList expanded;
    for (const QString &argument : std::as_const(arguments))
        expanded << expand(argument);
    // Taken after the set-up has made its files and before the run, so any file that the run adds
    // or removes makes the lists differ.
    const QStringList before = filesIn(m_dir->path());

    const ProgramResult run = runCardtool(expanded);
    QCOMPARE(run.exitCode, 2);
    // The newline makes the message match as a whole first line; further lines may follow it.
    QVERIFY2(run.err.startsWith(expand(error) + u'\n'), qPrintable(run.err));
    // Nothing was opened: every input as it was, no file made.
    QCOMPARE(contentsOf(sequence), oneStep);
    QCOMPARE(contentsOf(recording), recorded);
    QCOMPARE(contentsOf(path(u"replay.jsonl"_s)), recorded);
    QCOMPARE(filesIn(m_dir->path()), before);
}

void TestRunOutputs::fullDiskKeepsTheOldReport_data()
{
    QTest::addColumn<bool>("reportThere");
    QTest::newRow("an old report stays as it was") << true;
    QTest::newRow("a first report is not left cut") << false;
}

void TestRunOutputs::fullDiskKeepsTheOldReport()
{
    QFETCH(bool, reportThere);
    const QString disk = m_dir->mountDisk(u"disk"_s, 16);
    // An empty path means that the disk could not be mounted; the test is then skipped, not
    // failed.
    if (disk.isEmpty())
        QSKIP("mounting a tmpfs needs root");
    const QString junit = disk + u"/r.xml"_s;
    const QString json = disk + u"/r.json"_s;
    if (reportThere) {
        QVERIFY(writeFileContents(junit, oldReport));
        QVERIFY(writeFileContents(json, "{\"yesterday\":true}\n"));
    }
    // Must come after the old reports are written, since they would find no room later. The
    // listing below then includes the filler.
    QVERIFY(fill(disk));
    const QStringList before = filesIn(disk);
    // Kept in the scratch folder, off the full disk, where it could not be written.
    const QString sequence = writeInput(m_dir->path(), u"one.yaml"_s, oneStep);

    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence, u"--junit"_s, junit, u"--json"_s, json});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(u"cardtool run: cannot write %1: No space left on device\n"_s.arg(junit)), qPrintable(run.err));
    // Both errors are expected: failing on the first report must not keep the second from being
    // tried and named.
    QVERIFY2(run.err.contains(u"cardtool run: cannot write %1: No space left on device\n"_s.arg(json)), qPrintable(run.err));
    // In the row without old reports this list is the filler alone, so neither a cut report nor a
    // temporary file may remain.
    QCOMPARE(filesIn(disk), before);
    if (reportThere) {
        QCOMPARE(contentsOf(junit), oldReport);
        QCOMPARE(contentsOf(json), QByteArray("{\"yesterday\":true}\n"));
    }
}

void TestRunOutputs::fullSpillFolderIsNamed()
{
    // The steps wait for the reports in TMPDIR; when it fills, the error
    // names it with the system's reason, and the reports of the earlier run
    // (on a disk with room) stay as they were.
    const QString spill = m_dir->mountDisk(u"spill"_s, 16);
    if (spill.isEmpty())
        QSKIP("mounting a tmpfs needs root");
    QVERIFY(fill(spill));
    const QString junit = path(u"r.xml"_s);
    const QString json = path(u"r.json"_s);
    QVERIFY(writeFileContents(junit, oldReport));
    QVERIFY(writeFileContents(json, "{\"yesterday\":true}\n"));
    const QString sequence = writeInput(m_dir->path(), u"one.yaml"_s, oneStep);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TMPDIR"_s, spill);

    const ProgramResult run =
        runCardtool({u"--simulate"_s, u"1"_s, sequence, u"--junit"_s, junit, u"--json"_s, json}, environment);
    QCOMPARE(run.exitCode, 3);
    const QString named = u"the spill folder %1 (TMPDIR) took no more: No space left on device"_s.arg(spill);
    QVERIFY2(run.err.contains(u"cardtool run: cannot write %1: "_s.arg(junit)) && run.err.contains(named),
             qPrintable(run.err));
    // Qt's text for an error without a recorded reason; the system's reason must not be lost on
    // the way to the message.
    QVERIFY2(!run.err.contains(u"Unknown error"_s), qPrintable(run.err));
    QCOMPARE(contentsOf(junit), oldReport);
    QCOMPARE(contentsOf(json), QByteArray("{\"yesterday\":true}\n"));
    // The run must leave no spill file of its own behind.
    QCOMPARE(filesIn(spill), QStringList{u"filler"_s});
}

void TestRunOutputs::serialDeviceIsNoReport()
{
    // A node of our own for a USB serial adapter (188:0): as root the report
    // would go to the unit. Refused before anything runs.
    if (!m_dir->makeDevice(u"ttyUSB0"_s, S_IFCHR, 188, 0))
        QSKIP("making a device node needs root");
    const QString node = path(u"ttyUSB0"_s);
    const QString sequence = writeInput(m_dir->path(), u"one.yaml"_s, oneStep);
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence, u"--junit"_s, node});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(u"cardtool run: cannot write %1: it is a device (188:0), not a file"_s.arg(node)),
             qPrintable(run.err));
    // Still a character device, so the report has not replaced the node with a plain file. The
    // casts give QCOMPARE one type on both sides.
    QCOMPARE(int(nodeTypeOf(node)), int(S_IFCHR));
}

void TestRunOutputs::reportToStandardOutput()
{
    // /dev/stdout is the program's own output, here the test's pipe.
    const QString sequence = writeInput(m_dir->path(), u"one.yaml"_s, oneStep);
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence, u"--json"_s, u"/dev/stdout"_s});
    QCOMPARE(run.exitCode, 0);
    // The report follows other output, so it is sought at a line that begins with an object. Found
    // at 120, start is 121, past the newline; not found, -1 + 1 gives 0 and the check below fails.
    const qsizetype start = run.out.indexOf(u"\n{\""_s) + 1;
    QVERIFY2(start > 0, qPrintable(run.out));
    QJsonParseError parsed;
    // Parses to the end of the output, so text printed after the report is an error too.
    QJsonDocument::fromJson(run.out.mid(start).toUtf8(), &parsed);
    QVERIFY2(parsed.error == QJsonParseError::NoError, qPrintable(parsed.errorString() + u'\n' + run.out));
}

void TestRunOutputs::plantedLinkIsNotFollowed()
{
    // A folder all may write to and sticky, as /tmp, of user 1000; user 2000
    // planted a link in it that points where root should not write.
    if (::geteuid() != 0)
        QSKIP("giving files to other users needs root");
    const QString shared = path(u"shared"_s);
    const QString chosen = path(u"chosen"_s);
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(chosen));
    QVERIFY(::chown(QFile::encodeName(shared).constData(), 1000, 1000) == 0);
    // The leading 1 is the sticky bit; 777 lets all users write.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    QVERIFY(m_dir->makeLink(chosen, u"shared/reports"_s));
    // lchown changes the link itself. chown would follow it and give the chosen folder to user
    // 2000 instead.
    QVERIFY(::lchown(QFile::encodeName(shared + u"/reports"_s).constData(), 2000, 2000) == 0);
    const QString sequence = writeInput(m_dir->path(), u"one.yaml"_s, oneStep);

    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, sequence, u"--junit"_s,
                                           shared + u"/reports/r.xml"_s, u"--trace"_s, shared + u"/reports/traces"_s});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(u"%1/reports is a symbolic link of user 2000 in %1, a folder that all may write to"_s.arg(shared)),
             qPrintable(run.err));
    QCOMPARE(filesIn(chosen), QStringList());
    // The listing above covers files, hidden ones too; this one adds folders, so a trace folder
    // made through the link is caught as well.
    QCOMPARE(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestRunOutputs::traceMaxCutsTheTrace()
{
    // Writes with long tracks make a trace of some 3 KB a step: 40 steps cut
    // a trace of 64 KiB once at least, and keep one piece beside it.
    const QByteArray sequence = "steps:\n  - repeat: 40\n    steps:\n      - command: Write\n"
                                "        data: [\"%B" + QByteArray(70, '1') + "?\", \";" + QByteArray(35, '2') + "?\", \";"
                              + QByteArray(100, '3') + "?\"]\n";
    const QString file = writeInput(m_dir->path(), u"writes.yaml"_s, sequence);
    const QString traces = path(u"traces"_s);
    const ProgramResult run = runCardtool({u"--simulate"_s, u"1"_s, file, u"--trace"_s, traces, u"--trace-max"_s,
                                           u"64K"_s, u"--trace-keep"_s, u"1"_s});
    QCOMPARE(run.exitCode, 0);
    // With --trace-keep 1 two files remain however often the trace is cut: the current one and one
    // older piece. The older sorts first, as "1" comes before "j".
    QCOMPARE(filesIn(traces), (QStringList{u"sim-1.1.jsonl"_s, u"sim-1.jsonl"_s}));
    for (const QString &piece : filesIn(traces)) {
        const QByteArray contents = contentsOf(traces + u'/' + piece);
        // 64 KiB and 512 bytes are 66048: a piece may pass the limit by a little, not by a whole
        // step of some 3 KB.
        QVERIFY2(contents.size() <= 64 * 1024 + 512, qPrintable(piece));
        // Each piece has its own header, so it can be read as a trace by itself.
        QVERIFY2(contents.startsWith("{\"format\":\"cardtool-trace\""), qPrintable(piece));
    }
    const QByteArray newest = contentsOf(traces + u"/sim-1.jsonl"_s);
    QVERIFY2(newest.contains("the trace goes on from sim-1.1.jsonl"), newest.left(600).constData());
    // Trimming drops the last newline, so the check sees the end of the last record; one cut off
    // in the middle would not close with a quote and a brace.
    QVERIFY2(contentsOf(traces + u"/sim-1.1.jsonl"_s).trimmed().endsWith("\"}")
                 && contentsOf(traces + u"/sim-1.1.jsonl"_s).contains("it goes on in sim-1.jsonl"),
             "the older piece does not end with the cut");
}

// Makes a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestRunOutputs)
#include "tst_run_outputs.moc"
