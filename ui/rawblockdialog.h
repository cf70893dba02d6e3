#pragma once

// Send Raw Block...: asks for a block, typed as hex bytes or as text with
// escapes (rawblock.h), and shows the bytes it makes before they go. The
// block goes out exactly as typed: no framing, no BCC, no handshake.
//
// Made for sending one block after another: Enter sends, the dialog stays
// open after a send while "Keep open" is checked (it is at first), Up and
// Down in the block field go through the blocks sent before (kept across
// runs, rawblockhistory.h). Send is enabled only while the typed text makes
// a block. The window does the sending (sendRequested) and tells the
// outcome back (showOutcome).

#include "ui/rawblock.h"
#include "ui/rawblockhistory.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class RawBlockDialog : public QDialog {
    Q_OBJECT
public:
    explicit RawBlockDialog(QWidget *parent = nullptr, const QString &historyPath = RawBlockHistory::defaultPath());

    // The bytes typed, when they make a block.
    QByteArray block() const { return m_block; }
    bool hasBlock() const { return m_valid; }
    void setTyped(const QString &text, RawBlockSyntax syntax);
    const RawBlockHistory &history() const { return m_history; }

    // What became of the block asked for: sent, or why not.
    void showOutcome(bool sent, const QString &text);

    // "1 byte: 06", "6 bytes: 02 43 52 43 03 51".
    static QString bytesText(const QByteArray &block);

signals:
    void sendRequested(const QByteArray &block);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBytes();
    void send();
    void stepHistory(int step);

    QComboBox *cboSyntax;
    QLineEdit *txtBlock;
    QLabel *labBytes;
    QLabel *labOutcome;
    QCheckBox *chkKeepOpen;
    QDialogButtonBox *buttons;
    QPushButton *cmdSend;
    QByteArray m_block;
    bool m_valid = false;
    RawBlockHistory m_history;
    int m_historyAt = -1; // the entry shown from the history, or -1: what is being typed
    QString m_typing;     // what was typed before Up went into the history
};
