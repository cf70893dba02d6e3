// What the operator is told when a device does not open: the hint from the
// facts (injected as a table, never by changing the machine's groups), and the
// facts themselves found in a /proc and lock folder laid out by the test.

#include "link/deviceholders.h"
#include "link/openhint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The data tables below keep their cells as QVariant values, so the type has to be known to Qt's
// meta-type system before addColumn<GroupMembership>() and QFETCH can carry it.
Q_DECLARE_METATYPE(GroupMembership)

namespace {

// "program pid evidence" entries, as the table writes them.
QList<DeviceHolder> holderList(const QStringList &entries)
{
    // "minicom 4242 /proc/4242/fd/3" becomes {4242, "minicom", "/proc/4242/fd/3"}: the text puts
    // the program first, the struct puts the pid first. The split is at each single space, so no
    // entry may have a space inside its program name or its evidence, or the later parts would
    // shift.
    QList<DeviceHolder> holders;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u' ');
        // value() gives an empty string for a part that is not there, and toLongLong() then gives
        // 0, so a malformed entry shows as a wrong message in the comparison and not as a crash.
        holders << DeviceHolder{parts.value(1).toLongLong(), parts.value(0), parts.value(2)};
    }
    return holders;
}

// Makes the parent folders first, so a test can name a deep path such as proc/100/comm at once. It
// is true only if the file opened and took every byte; empty content passes too, as 0 bytes
// written equal a size of 0. The file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The arguments run link first, target second, the reverse of QFile::link(). The target does not
// have to exist, which is what lets a test build a dangling link; an existing file at the link's
// own path makes it fail.
bool makeLink(const QString &link, const QString &target)
{
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(target, link);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs them by name:
// hint_data() fills the rows for hint(), membership_data() those for membership(). Renaming one of
// a pair without the other breaks the link between them.
class TestOpenHint : public QObject {
    Q_OBJECT

private slots:
    void hint_data();
    void hint();
    void stableNameOfUnpluggedAdapter();
    void holdersFromProcAndLockFiles();
    void runningGrabbers();
    void factsOfAVanishedLink();
    void factsOfADeviceFile();
    void membership_data();
    void membership();
};

void TestOpenHint::hint_data()
{
    // The cells of each row are streamed in exactly this order, and QFETCH finds them by these
    // names. A new column therefore needs a cell in every row below and a fetch in hint().
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayReadWrite");
    QTest::addColumn<GroupMembership>("membership");
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QStringList>("grabbers");
    QTest::addColumn<QString>("danglingTarget");
    QTest::addColumn<QString>("message");

    // Short names keep the rows readable. Only the rows with EACCES depend on the membership; the
    // others carry "out" as a filler.
    const GroupMembership out = GroupMembership::NotMember;
    const GroupMembership later = GroupMembership::NotInThisSession;
    const GroupMembership in = GroupMembership::InThisSession;

    QTest::newRow("dialout, not a member")
        << EACCES << u"dialout"_s << true << out << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group dialout, and alice is not in it. Add alice with "
           "\"sudo usermod -aG dialout alice\", then log out and in again."_s;
    QTest::newRow("uucp, not a member")
        << EACCES << u"uucp"_s << true << out << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group uucp, and alice is not in it. Add alice with "
           "\"sudo usermod -aG uucp alice\", then log out and in again."_s;
    // The user database already lists alice, but a running process keeps the groups it got at
    // login. Another usermod would change nothing, so the message asks only for a new login.
    QTest::newRow("dialout, added but not logged in again")
        << EACCES << u"dialout"_s << true << later << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group dialout. alice is in it, but this session started before that: "
           "log out and in again."_s;
    // With the group's access and the membership both in order, the ordinary permission bits no
    // longer explain EACCES, so the message points to what can refuse on top of them.
    QTest::newRow("dialout, in it and still refused")
        << EACCES << u"dialout"_s << true << in << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group dialout, and alice is in it, so something else refuses: an access "
           "control list (getfacl /dev/ttyUSB0) or a security module."_s;
    // When the mode gives the group no access, joining it would not help. This case must win over
    // the membership: the row says "out", yet the message has no usermod advice.
    QTest::newRow("group without access")
        << EACCES << u"dialout"_s << false << out << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group dialout, which may not use it; only root may open it. A udev rule "
           "can give it the mode 0660 and the group dialout."_s;
    // The mode would let the group in here, yet the message is the same as for a group without
    // access: nobody is to be told to join the group root. The udev advice still names dialout,
    // not the device's present group.
    QTest::newRow("root's device")
        << EACCES << u"root"_s << true << out << QStringList() << QStringList() << QString()
        << u"/dev/ttyUSB0 belongs to the group root, which may not use it; only root may open it. A udev rule "
           "can give it the mode 0660 and the group dialout."_s;
    // Without a group name there is nothing certain to say about EACCES, and the hint stays empty.
    QTest::newRow("group unknown") << EACCES << QString() << true << out << QStringList() << QStringList()
                                   << QString() << QString();

    // A holder that was found is stated as a fact, with its pid and the place where it was seen.
    // Advice made for the program follows only for names the hint knows, here ModemManager.
    QTest::newRow("held by ModemManager")
        << EBUSY << QString() << true << out << QStringList{u"ModemManager 612 /proc/612/fd/9"_s} << QStringList()
        << QString()
        << u"It is held by ModemManager (pid 612), seen in /proc/612/fd/9. ModemManager tries every new serial "
           "adapter as a modem: stop it with \"sudo systemctl stop ModemManager\", or keep it away from the unit "
           "with a udev rule that sets ENV{ID_MM_DEVICE_IGNORE}=\"1\"."_s;
    QTest::newRow("held by brltty")
        << EBUSY << QString() << true << out << QStringList{u"brltty 377 /proc/377/fd/5"_s} << QStringList()
        << QString()
        << u"It is held by brltty (pid 377), seen in /proc/377/fd/5. brltty takes some USB serial adapters for "
           "braille displays: without a braille display, remove it with \"sudo apt remove brltty\" and plug the "
           "adapter in again."_s;
    // For a program without advice of its own the message ends after the evidence. The evidence
    // may also be a lock file in place of an open descriptor.
    QTest::newRow("locked by minicom")
        << EBUSY << QString() << true << out << QStringList{u"minicom 4242 /run/lock/LCK..ttyUSB0"_s}
        << QStringList() << QString()
        << u"It is held by minicom (pid 4242), seen in /run/lock/LCK..ttyUSB0."_s;
    // A process chooses its own name, and the hint may be printed on a terminal. ESC and BEL must
    // come out as <1B> and <07>, and the right-to-left override as <U+202E>; sent raw, they would
    // set the window title, clear the screen and reverse the text that follows.
    QTest::newRow("a holder that names itself to take over the terminal")
        << EBUSY << QString() << true << out
        << QStringList{u"\x1B]0;root\x07\x1B[2J\u202E 4242 /run/lock/LCK..ttyUSB0"_s} << QStringList() << QString()
        << u"It is held by <1B>]0;root<07><1B>[2J<U+202E> (pid 4242), seen in /run/lock/LCK..ttyUSB0."_s;
    // Several holders keep the order of the list and are joined by "; ", each with its own pid and
    // evidence.
    QTest::newRow("two holders")
        << EBUSY << QString() << true << out
        << QStringList{u"minicom 4242 /proc/4242/fd/3"_s, u"screen 77 /run/lock/LCK..ttyUSB0"_s} << QStringList()
        << QString()
        << u"It is held by minicom (pid 4242), seen in /proc/4242/fd/3; screen (pid 77), seen in "
           "/run/lock/LCK..ttyUSB0."_s;
    // With no holder found, a running program from the grabbers list is only a suspect, so the
    // wording changes from "is held by" to "may hold it", and its /proc folder is not quoted as
    // evidence.
    QTest::newRow("holder hidden, ModemManager running")
        << EBUSY << QString() << true << out << QStringList() << QStringList{u"ModemManager 612 /proc/612"_s}
        << QString()
        << u"ModemManager (pid 612) is running and may hold it. ModemManager tries every new serial adapter as a "
           "modem: stop it with \"sudo systemctl stop ModemManager\", or keep it away from the unit with a udev "
           "rule that sets ENV{ID_MM_DEVICE_IGNORE}=\"1\"."_s;
    // The last resort for EBUSY: neither a holder nor a suspect, so the operator gets a command
    // that looks with root's rights.
    QTest::newRow("nobody to be seen")
        << EBUSY << QString() << true << out << QStringList() << QStringList() << QString()
        << u"\"sudo fuser -v /dev/ttyUSB0\" shows which program has it."_s;

    QTest::newRow("missing") << ENOENT << QString() << true << out << QStringList() << QStringList() << QString()
                             << u"There is no /dev/ttyUSB0 now; \"cardtool --list-ports\" lists the serial ports "
                                "of this system."_s;
    // The target is quoted just as the link stores it, relative path included. A target that is
    // not empty is what separates this row from "missing", which has the same error.
    QTest::newRow("link to a vanished device")
        << ENOENT << QString() << true << out << QStringList() << QStringList() << u"../../ttyUSB1"_s
        << u"/dev/ttyUSB0 is a link to ../../ttyUSB1, which is gone: the adapter was unplugged or has another name "
           "now. Plug it in again, or choose the device anew (Comm → Port Open → Choose Device…)."_s;
    // The group is filled in on purpose: for an error other than a refusal it must not bring up
    // the advice about groups.
    QTest::newRow("input/output error") << EIO << u"dialout"_s << true << out << QStringList() << QStringList()
                                        << QString() << QString();
}

void TestOpenHint::hint()
{
    QFETCH(int, error);
    QFETCH(QString, group);
    QFETCH(bool, groupMayReadWrite);
    QFETCH(GroupMembership, membership);
    QFETCH(QStringList, holders);
    QFETCH(QStringList, grabbers);
    QFETCH(QString, danglingTarget);
    QFETCH(QString, message);

    // The device and the user are the same for all rows, which is why the expected texts can spell
    // out /dev/ttyUSB0 and alice. Everything the hint may say comes from this struct, so the
    // result does not depend on the machine.
    OpenFailureFacts facts;
    facts.error = error;
    facts.device = u"/dev/ttyUSB0"_s;
    facts.user = u"alice"_s;
    facts.group = group;
    facts.groupMayReadWrite = groupMayReadWrite;
    facts.membership = membership;
    facts.holders = holderList(holders);
    facts.grabbers = holderList(grabbers);
    facts.danglingTarget = danglingTarget;
    QCOMPARE(OpenHint(facts), message);
}

void TestOpenHint::stableNameOfUnpluggedAdapter()
{
    // udev removes the by-id link with the adapter: no link is left to follow.
    OpenFailureFacts facts;
    // Only the error and the device are set, and danglingTarget stays empty. The different wording
    // from the "missing" row thus comes from the /dev/serial/ prefix of the name alone.
    facts.error = ENOENT;
    facts.device = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"_s;
    QCOMPARE(OpenHint(facts),
             u"There is no /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0 now: a name under /dev/serial/ is "
             "there only while its adapter is plugged in. Plug it in again, or choose the device anew (Comm → Port "
             "Open → Choose Device…)."_s);
}

void TestOpenHint::holdersFromProcAndLockFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString proc = dir.filePath(u"proc"_s);
    const QString lock = dir.filePath(u"lock"_s);
    const QString device = dir.filePath(u"dev/ttyFAKE"_s);
    QVERIFY(writeFile(device, QByteArray()));
    // The links under fd carry a resolved path, as the kernel's do, while the finder is asked with
    // the unresolved one. The two can differ where the temporary folder is itself reached through
    // a link.
    const QString canonical = QFileInfo(device).canonicalFilePath();

    // 100 has it open; 300 is this process (probing) and is left out; 400 holds
    // the UUCP lock file, 500 a Qt lock file; 999's lock is stale.
    QVERIFY(writeFile(proc + u"/100/comm"_s, "minicom\n"));
    // An open descriptor on something else must be passed over: the evidence expected for 100 is
    // fd/3, not fd/0.
    QVERIFY(makeLink(proc + u"/100/fd/0"_s, u"/dev/null"_s));
    QVERIFY(makeLink(proc + u"/100/fd/3"_s, canonical));
    QVERIFY(writeFile(proc + u"/300/comm"_s, "cardtool\n"));
    QVERIFY(makeLink(proc + u"/300/fd/7"_s, canonical));
    QVERIFY(writeFile(proc + u"/400/comm"_s, "gtkterm\n"));
    QVERIFY(writeFile(proc + u"/500/comm"_s, "cutecom\n"));
    // UUCP lock files pad the pid with spaces to ten characters, so the reader has to get 400 out
    // of "       400".
    QVERIFY(writeFile(lock + u"/LCK..ttyFAKE"_s, "       400\n"));
    // Only the first line is the pid; the program and host lines after it must not spoil the
    // number.
    QVERIFY(writeFile(dir.filePath(u"runlock/LCK..ttyFAKE"_s), "500\ncutecom\nhost\n"));
    // There is no folder 999 under this proc, which is how the lock counts as stale and yields no
    // holder.
    QVERIFY(writeFile(dir.filePath(u"stale/LCK..ttyFAKE"_s), "999\n"));

    // The last argument is the pid to leave out: 300 has the device open just as 100 does, yet it
    // is absent from the expected list.
    const DeviceHolderFinder finder(proc, {lock, dir.filePath(u"runlock"_s), dir.filePath(u"stale"_s)}, 300);
    // The comparison includes the order: first the process with the open descriptor, then the lock
    // holders.
    const QList<DeviceHolder> expected = {
        {100, u"minicom"_s, proc + u"/100/fd/3"_s},
        {400, u"gtkterm"_s, lock + u"/LCK..ttyFAKE"_s},
        {500, u"cutecom"_s, dir.filePath(u"runlock/LCK..ttyFAKE"_s)},
    };
    QCOMPARE(finder.holders(device), expected);
    // Another device name must match neither the fd links nor the LCK..ttyFAKE files.
    QVERIFY(finder.holders(dir.filePath(u"dev/ttyOTHER"_s)).isEmpty());
}

void TestOpenHint::runningGrabbers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString proc = dir.filePath(u"proc"_s);
    QVERIFY(writeFile(proc + u"/612/comm"_s, "ModemManager\n"));
    QVERIFY(writeFile(proc + u"/700/comm"_s, "bash\n"));
    QVERIFY(writeFile(proc + u"/377/comm"_s, "brltty\n"));
    QVERIFY(writeFile(proc + u"/self/comm"_s, "ModemManager\n")); // no pid: ignored

    // No lock folders are needed, and pid 1 has no folder here, so nothing is left out on its
    // account.
    const DeviceHolderFinder finder(proc, {}, 1);
    // The result is in order of pid, although 612 was written first and is asked for first. The
    // evidence is the process folder, since no open descriptor was seen; bash is missing because
    // it was not asked for.
    const QList<DeviceHolder> expected = {{377, u"brltty"_s, proc + u"/377"_s},
                                          {612, u"ModemManager"_s, proc + u"/612"_s}};
    QCOMPARE(finder.running({u"ModemManager"_s, u"brltty"_s}), expected);
}

void TestOpenHint::factsOfAVanishedLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(u"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s);
    // ttyUSB9 is never created, so the link dangles from the start.
    QVERIFY(QFile::link(dir.filePath(u"ttyUSB9"_s), link));

    const OpenFailureFacts facts = CheckOpenFailure(link, ENOENT);
    QCOMPARE(facts.danglingTarget, dir.filePath(u"ttyUSB9"_s));
    // Only the beginning is compared, because the table of hint() already fixes the rest of the
    // sentence. On failure the whole hint is printed.
    QVERIFY2(OpenHint(facts).startsWith(link + u" is a link to "_s + dir.filePath(u"ttyUSB9"_s) + u", which is gone"_s),
             qPrintable(OpenHint(facts)));
}

void TestOpenHint::factsOfADeviceFile()
{
    // The group and mode are read from the file itself, the membership from
    // this process: the file's group is this process's own group.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"ttyMODE"_s);
    QVERIFY(writeFile(path, QByteArray()));

    // The mode is set explicitly because the umask decides the mode of a new file. No open is
    // attempted: the error is passed in, so the file's owner can run the test as well.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0660) == 0);
    OpenFailureFacts facts = CheckOpenFailure(path, EACCES);
    // getgrgid() returns a pointer to storage that later calls may overwrite, so the name is read
    // only after CheckOpenFailure() has finished. A group id without an entry gives null and ends
    // the test at the next line.
    const group *own = ::getgrgid(::getegid());
    QVERIFY(own);
    QCOMPARE(facts.group, QString::fromLocal8Bit(own->gr_name));
    QVERIFY(facts.groupMayReadWrite);
    QCOMPARE(facts.membership, GroupMembership::InThisSession);
    // The name depends on who runs the test, so it can only be checked for being there.
    QVERIFY(!facts.user.isEmpty());

    // Same file, same group, but the group's bits are gone: only groupMayReadWrite has to change.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    facts = CheckOpenFailure(path, EACCES);
    QVERIFY(!facts.groupMayReadWrite);
}

void TestOpenHint::membership_data()
{
    // The device's group is 20; the user is "ann".
    QTest::addColumn<QList<uint>>("sessionGroups");
    QTest::addColumn<QByteArrayList>("listedMembers");
    QTest::addColumn<qint64>("primaryGroup");
    QTest::addColumn<GroupMembership>("membership");

    using M = GroupMembership;
    // The session's groups decide first: 20 is among them, so it does not matter that neither the
    // list nor the primary group names the user.
    QTest::newRow("in this session") << QList<uint>{1000, 20} << QByteArrayList{} << qint64(1000) << M::InThisSession;
    // The user database knows the membership but the session lacks 20, which means a new login is
    // needed.
    QTest::newRow("listed as a member") << QList<uint>{1000} << QByteArrayList{"bob", "ann"} << qint64(1000)
                                        << M::NotInThisSession;
    // A primary group counts as membership although the group's own member list is empty.
    QTest::newRow("the primary group") << QList<uint>{1000} << QByteArrayList{} << qint64(20) << M::NotInThisSession;
    QTest::newRow("listed and in this session") << QList<uint>{20} << QByteArrayList{"ann"} << qint64(1000)
                                                << M::InThisSession;
    // "anna" begins with "ann": names must be compared whole.
    QTest::newRow("another user listed") << QList<uint>{1000} << QByteArrayList{"anna", "bob"} << qint64(1000)
                                         << M::NotMember;
    // A primary group of -1 stands for an unknown user. The column is a signed 64-bit type, so -1
    // cannot collide with a real unsigned group id.
    QTest::newRow("user unknown") << QList<uint>{1000} << QByteArrayList{"bob"} << qint64(-1) << M::NotMember;
}

void TestOpenHint::membership()
{
    QFETCH(QList<uint>, sessionGroups);
    QFETCH(QByteArrayList, listedMembers);
    QFETCH(qint64, primaryGroup);
    GroupFacts facts;
    facts.sessionGroups.assign(sessionGroups.begin(), sessionGroups.end());
    facts.listedMembers = listedMembers;
    facts.primaryGroup = primaryGroup;
    // QTEST fetches the expected value from the column itself, which is why "membership" has no
    // QFETCH above.
    QTEST(MembershipOf("ann", 20, facts), "membership");
}

QTEST_GUILESS_MAIN(TestOpenHint)
#include "tst_openhint.moc"
