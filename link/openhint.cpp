/*
 * Turns a failed device open into advice in two steps. CheckOpenFailure() gathers facts from the
 * system, and only those the errno calls for: owning group, mode and membership for a refusal,
 * holding or running programs for a busy device. OpenHint() then works on those facts alone,
 * without touching the system, and picks a text builder by the same errno. A fact that could not
 * be found keeps its default, and the builders read an empty field as unknown. The membership
 * decision is likewise split: one function collects the groups, another judges them.
 */
#include "link/openhint.h"

#include "core/terminaltext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// These names serve twice: as the programs to look for when no holder is found, and as the keys
// that remedy() compares with, so both uses must keep the same spelling.
const QString ModemManager = QStringLiteral("ModemManager");
const QString Brltty = QStringLiteral("brltty");

QString named(const DeviceHolder &holder)
{
    // Any user can name a process as they like, escape sequences and all.
    const QString program = holder.program.isEmpty() ? QStringLiteral("a process") : TerminalText::shown(holder.program);
    return QStringLiteral("%1 (pid %2)").arg(program).arg(holder.pid);
}

// What to do about the programs that take serial adapters of their own accord.
QString remedy(const QString &program)
{
    if (program == ModemManager)
        return QStringLiteral("ModemManager tries every new serial adapter as a modem: stop it with "
                              "\"sudo systemctl stop ModemManager\", or keep it away from the unit with a udev "
                              "rule that sets ENV{ID_MM_DEVICE_IGNORE}=\"1\".");
    if (program == Brltty)
        return QStringLiteral("brltty takes some USB serial adapters for braille displays: without a braille "
                              "display, remove it with \"sudo apt remove brltty\" and plug the adapter in again.");
    return QString();
}

QString permissionHint(const OpenFailureFacts &facts)
{
    const QString user = facts.user.isEmpty() ? QStringLiteral("you") : facts.user;
    // The group stays empty when the device could not be examined, and then there is nothing
    // certain to say.
    if (facts.group.isEmpty())
        return QString();
    // This comes before membership, because joining a group that has no read and write access, or
    // joining root, is not the way to open the device.
    if (facts.group == QLatin1String("root") || !facts.groupMayReadWrite)
        return QStringLiteral("%1 belongs to the group %2, which may not use it; only root may open it. A udev "
                              "rule can give it the mode 0660 and the group dialout.")
            .arg(facts.device, facts.group);
    switch (facts.membership) {
    case GroupMembership::NotMember:
        return QStringLiteral("%1 belongs to the group %2, and %3 is not in it. Add %3 with "
                              "\"sudo usermod -aG %2 %3\", then log out and in again.")
            .arg(facts.device, facts.group, user);
    case GroupMembership::NotInThisSession:
        return QStringLiteral("%1 belongs to the group %2. %3 is in it, but this session started before that: "
                              "log out and in again.")
            .arg(facts.device, facts.group, user);
    case GroupMembership::InThisSession:
        // The check above has already established that the mode lets the group read and write, so
        // with the group in this session the plain permission bits do not explain the refusal.
        return QStringLiteral("%1 belongs to the group %2, and %3 is in it, so something else refuses: an "
                              "access control list (getfacl %1) or a security module.")
            .arg(facts.device, facts.group, user);
    }
    return QString();
}

QString busyHint(const OpenFailureFacts &facts)
{
    QStringList sentences;
    QStringList programs;
    // Known holders take precedence over programs that are merely running; the wording differs
    // because only the former have evidence.
    if (!facts.holders.isEmpty()) {
        QStringList who;
        for (const DeviceHolder &holder : facts.holders) {
            who << QStringLiteral("%1, seen in %2").arg(named(holder), holder.evidence);
            programs << holder.program;
        }
        sentences << QStringLiteral("It is held by %1.").arg(who.join(QStringLiteral("; ")));
    } else if (!facts.grabbers.isEmpty()) {
        QStringList who;
        for (const DeviceHolder &grabber : facts.grabbers) {
            who << named(grabber);
            programs << grabber.program;
        }
        sentences << QStringLiteral("%1 %2 running and may hold it.")
                         .arg(who.join(QStringLiteral(" and ")),
                              facts.grabbers.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    } else {
        sentences << QStringLiteral("\"sudo fuser -v %1\" shows which program has it.").arg(facts.device);
    }
    // Two processes of one program are both named above, but its advice should appear once: two
    // ModemManager entries give one remedy sentence.
    programs.removeDuplicates();
    for (const QString &program : programs) {
        const QString text = remedy(program);
        if (!text.isEmpty())
            sentences << text;
    }
    return sentences.join(QLatin1Char(' '));
}

QString missingHint(const OpenFailureFacts &facts)
{
    // The link check goes first, since a dangling link under /dev/serial/ would match the prefix
    // test too, and here the lost target can be named.
    if (!facts.danglingTarget.isEmpty())
        return QStringLiteral("%1 is a link to %2, which is gone: the adapter was unplugged or has another name "
                              "now. Plug it in again, or choose the device anew (Comm → Port Open → Choose Device…).")
            .arg(facts.device, facts.danglingTarget);
    // udev takes the stable names away with the adapter.
    if (facts.device.startsWith(QLatin1String("/dev/serial/")))
        return QStringLiteral("There is no %1 now: a name under /dev/serial/ is there only while its adapter is "
                              "plugged in. Plug it in again, or choose the device anew (Comm → Port Open → Choose "
                              "Device…).")
            .arg(facts.device);
    return QStringLiteral("There is no %1 now; \"cardtool --list-ports\" lists the serial ports of this system.")
        .arg(facts.device);
}

GroupMembership membershipOf(const QString &user, gid_t gid)
{
    // This process's own groups: what the session started with.
    GroupFacts facts;
    // With a size of 0, getgroups only returns the number of groups; a failure gives -1, which
    // qMax turns into an empty vector.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(qMax(count, 0)));
    // The list is taken only if the second call fills exactly the counted entries; otherwise the
    // effective group below is all that is known.
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        facts.sessionGroups.assign(groups.begin(), groups.end());
    // POSIX leaves open whether getgroups includes the effective group, so it is added explicitly;
    // a duplicate does no harm to the search.
    facts.sessionGroups.push_back(::getegid());

    // The group database: what a new session would get.
    if (const group *entry = ::getgrgid(gid)) {
        // gr_mem ends with a null pointer. The names are copied because later group lookups may
        // reuse the storage behind entry.
        for (char **member = entry->gr_mem; member && *member; ++member)
            facts.listedMembers << QByteArray(*member);
    }
    // A user's primary group usually does not list them as a member, so it has to come from the
    // user database.
    if (const passwd *account = ::getpwnam(QFile::encodeName(user).constData()))
        facts.primaryGroup = qint64(account->pw_gid);
    return MembershipOf(QFile::encodeName(user), gid, facts);
}

} // namespace

GroupMembership MembershipOf(const QByteArray &user, gid_t gid, const GroupFacts &facts)
{
    for (gid_t own : facts.sessionGroups)
        if (own == gid)
            return GroupMembership::InThisSession;
    // The comparison is made in qint64, where the unknown value -1 equals no gid. For example, gid
    // 20 with session groups {1000} and the user in the member list gives NotInThisSession.
    if (facts.listedMembers.contains(user) || facts.primaryGroup == qint64(gid))
        return GroupMembership::NotInThisSession;
    return GroupMembership::NotMember;
}

QString OpenHint(const OpenFailureFacts &facts)
{
    switch (facts.error) {
    case EACCES:
    case EPERM:
        return permissionHint(facts);
    case EBUSY:
        return busyHint(facts);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return missingHint(facts);
    default:
        return QString();
    }
}

OpenFailureFacts CheckOpenFailure(const QString &device, int error, const DeviceHolderFinder &finder)
{
    OpenFailureFacts facts;
    facts.error = error;
    facts.device = device;

    const QFileInfo link(device);
    // isSymLink() looks at the link itself while exists() follows it, so both conditions together
    // mean that the target is gone.
    if (link.isSymLink() && !link.exists())
        facts.danglingTarget = link.symLinkTarget();

    if (error == EACCES || error == EPERM) {
        struct stat status {};
        // stat follows links, so for a stable name the group and mode are those of the device node
        // behind it.
        if (::stat(QFile::encodeName(device).constData(), &status) == 0) {
            if (const group *entry = ::getgrgid(status.st_gid))
                facts.group = QString::fromLocal8Bit(entry->gr_name);
            else
                facts.group = QString::number(status.st_gid);
            // Both bits are required: mode 0660 leaves 0060 and passes, while 0640 leaves 0040 and
            // fails.
            facts.groupMayReadWrite = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
            // The effective user is the one whose rights count when a file is opened, not the user
            // who started the process.
            if (const passwd *account = ::getpwuid(::geteuid()))
                facts.user = QString::fromLocal8Bit(account->pw_name);
            facts.membership = membershipOf(facts.user, status.st_gid);
        }
    }
    if (error == EBUSY) {
        facts.holders = finder.holders(device);
        // Running programs are only a guess, so they are looked up just when no actual holder was
        // found.
        if (facts.holders.isEmpty())
            facts.grabbers = finder.running({ModemManager, Brltty});
    }
    return facts;
}
