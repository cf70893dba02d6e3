#pragma once

// The words for running out of file descriptors, which the system reports
// only as "Too many open files": whether this process reached its own limit
// (EMFILE) or the whole system its table (ENFILE), and what to do.

#include <QString>

// True for EMFILE and ENFILE.
bool IsDescriptorShortage(int error);
// "too many open files in this program (EMFILE: its limit of 1024 descriptors
// is reached; ulimit -n raises it)"; ENFILE names the system's table. Empty
// for any other error.
QString DescriptorShortageText(int error);
