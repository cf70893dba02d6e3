/*
 * Hands each call on once and returns its result with errno as the system left it, so retrying
 * after EINTR and wording the error stay with the caller.
 */
#include "core/outputsystem.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

OutputSystem &OutputSystem::real()
{
    static OutputSystem system;
    return system;
}

int OutputSystem::openAt(int folder, const char *name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

ssize_t OutputSystem::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

int OutputSystem::fsync(int fd)
{
    return ::fsync(fd);
}

int OutputSystem::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int OutputSystem::fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

int OutputSystem::setStatusFlags(int fd, int flags)
{
    return ::fcntl(fd, F_SETFL, flags);
}

// Flags 0 lets the call create the attribute or replace one already there.
int OutputSystem::fsetxattr(int fd, const char *name, const void *value, size_t size)
{
    return ::fsetxattr(fd, name, value, size, 0);
}

// Both names are looked up from the one folder descriptor, so plain names stay in that folder even
// if its path changes meanwhile.
int OutputSystem::renameAt(int folder, const char *from, const char *to)
{
    return ::renameat(folder, from, folder, to);
}

// With flags 0 a folder is refused.
int OutputSystem::unlinkAt(int folder, const char *name)
{
    return ::unlinkat(folder, name, 0);
}

int OutputSystem::mkdirAt(int folder, const char *name, mode_t mode)
{
    return ::mkdirat(folder, name, mode);
}

int OutputSystem::close(int fd)
{
    return ::close(fd);
}
