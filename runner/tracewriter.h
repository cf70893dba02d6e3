#pragma once

// The trace of one unit as JSON Lines: one object per line event, written and
// flushed as it happens, so that a run that is killed loses nothing:
//   {"t_ms":1234,"dir":"SD","hex":"05","note":"command attempt 1"}
// t_ms is the unit's clock (from the unit's start), dir "SD" for a block sent,
// "RD" for a block received and "--" for a verdict (its words in note, no hex).

#include "lineevent.h"

#include <QFile>
#include <QString>

class TraceWriter {
public:
    // Creates (or empties) the file; false with the reason when it cannot.
    bool open(const QString &path, QString *error);
    // Called on the unit's thread only.
    void write(const LineEvent &event);
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};
