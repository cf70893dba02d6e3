#pragma once

// Send Raw Block...: asks for one block, typed as hex bytes or as text with
// escapes (core/rawblock.h), and shows the bytes it makes before they go.
// The block goes out exactly as typed: no framing, no BCC, no handshake.

#include "ui/rawblock.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class RawBlockDialog : public QDialog {
    Q_OBJECT
public:
    explicit RawBlockDialog(QWidget *parent = nullptr);

    // The bytes typed, when they make a block.
    QByteArray block() const { return m_block; }
    void setTyped(const QString &text, RawBlockSyntax syntax);

private:
    void showBytes();

    QComboBox *cboSyntax;
    QLineEdit *txtBlock;
    QLabel *labBytes;
    QDialogButtonBox *buttons;
    QByteArray m_block;
};
