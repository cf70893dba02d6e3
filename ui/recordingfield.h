#pragma once

// A permanent field of the status bar while File, Record Trace writes a
// file: "Recording NAME" (the file's name, shortened with an ellipsis when
// the bar is narrow), with the whole path as its tip and accessible
// description. Hidden while nothing records.

#include "ui/elidedlabel.h"

class QStatusBar;

class RecordingField : public ElidedLabel {
    Q_OBJECT
public:
    explicit RecordingField(QStatusBar *bar);

    void showRecording(const QString &path);
    void showStopped();

    static QString fieldText(const QString &path);
};
