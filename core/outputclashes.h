#pragma once

// The files a run reads and the files it writes, checked against each other
// before anything opens: a report that names the sequence (--junit seq.yaml),
// a trace that names the recording being replayed, or two reports that name
// one file (--junit r.x --json r.x) would replace what the run needs or
// keep only the last. Files are compared as the system knows them (device
// and inode, for a file not there yet its folder's and its name), so two
// names of one file are caught too. Devices and FIFOs are streams, which
// several outputs may share (--junit /dev/null --json /dev/null).

#include "core/outputfile.h"

#include <QList>
#include <QString>

class OutputClashes {
public:
    // what: how the file is named to the user ("the sequence seq.yaml",
    // "--junit r.x"). An input that cannot be looked at is passed over (its
    // own reader says why).
    void addInput(const QString &what, const QString &path);
    // An output whose folder is not there yet is passed over: it cannot be
    // any file that exists, and its own write says why it fails.
    void addOutput(const QString &what, const QString &path);
    // The first output that is the same file as an input or as an output
    // before it: "cannot write --junit seq.yaml: it is the same file as the
    // sequence seq.yaml"; empty when there is none.
    QString firstClash() const;

private:
    struct Named {
        QString what;
        OutputIdentity identity;
    };
    QList<Named> m_inputs;
    QList<Named> m_outputs;
};
