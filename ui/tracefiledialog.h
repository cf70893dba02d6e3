#pragma once

// The dialog that asks where to save a trace and in which type. A name typed
// without a suffix gets the suffix of the type chosen before the dialog asks
// whether to replace a file that is there, so that the question is about the
// file that will be written, never about a name that is changed afterwards.

#include <QFileDialog>
#include <QStringList>

class TraceFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // types: name filters such as "JSON Lines (*.jsonl)"; the first is chosen.
    TraceFileDialog(QWidget *parent, const QString &caption, const QString &name, const QStringList &types);

    // The file chosen, with its suffix; empty when the dialog was cancelled.
    QString chosenFile() const;

public slots:
    void accept() override;

private:
    // The suffix of the type chosen ("jsonl" for "JSON Lines (*.jsonl)").
    QString typeSuffix() const;
};
