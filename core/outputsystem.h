#pragma once

// The system calls through which the output module (outputfile.h) changes
// files, as one seam: the program uses the real ones; a test derives from
// this class to see each call (the fsync before a rename, the fchmod of a
// replacement) and to make one of them fail with the errno it chooses.
// Each member behaves as the call it is named after.

#include <sys/types.h>

class OutputSystem {
public:
    virtual ~OutputSystem() = default;

    // The calls of the system itself; it holds no state.
    static OutputSystem &real();

    virtual int openAt(int folder, const char *name, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    // fcntl(fd, F_SETFL, flags)
    virtual int setStatusFlags(int fd, int flags);
    virtual int fsetxattr(int fd, const char *name, const void *value, size_t size);
    virtual int renameAt(int folder, const char *from, const char *to);
    virtual int unlinkAt(int folder, const char *name);
    virtual int mkdirAt(int folder, const char *name, mode_t mode);
    virtual int close(int fd);
};
