#pragma once

// What the operator can do when a device does not open, from facts checked on
// the system: for "Permission denied" the device's group, whether the user is
// in it (and in this session), and the command that adds them; for a device
// in use, the program that holds it (ModemManager and brltty with what to do
// about them); for a missing device, whether a link's target went away.
// OpenHint() turns the facts into the text; CheckOpenFailure() finds them.

#include "link/deviceholders.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <vector>

enum class GroupMembership {
    NotMember,        // the group database does not list the user in it
    NotInThisSession, // listed, but this session started before: log in again
    InThisSession,    // this process has the group
};

struct OpenFailureFacts {
    int error = 0;                // errno of the failed open (EACCES, EBUSY, ENOENT, ...)
    QString device;               // the path as mapped
    QString danglingTarget;       // for a link whose target is gone: where it points
    QString group;                // the device's group
    bool groupMayReadWrite = true; // the device's mode lets its group read and write
    QString user;
    GroupMembership membership = GroupMembership::NotMember;
    QList<DeviceHolder> holders;  // processes that have it open or locked
    QList<DeviceHolder> grabbers; // ModemManager or brltty, running
};

// What decides whether a user is in a group.
struct GroupFacts {
    std::vector<gid_t> sessionGroups; // this process's groups, the effective one among them
    QByteArrayList listedMembers;     // the group's member list in the group database
    qint64 primaryGroup = -1;         // the user's primary group in the user database; -1 unknown
};

// This session's groups decide first; else the group database tells whether a
// new session would have the group: by its member list, or as the user's
// primary group.
GroupMembership MembershipOf(const QByteArray &user, gid_t gid, const GroupFacts &facts);

// The hint for the facts, in sentences; empty where there is nothing to add.
QString OpenHint(const OpenFailureFacts &facts);

// The facts of this system about a device that failed to open with error.
OpenFailureFacts CheckOpenFailure(const QString &device, int error,
                                  const DeviceHolderFinder &finder = DeviceHolderFinder());
