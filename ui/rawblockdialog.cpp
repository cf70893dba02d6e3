/*
 * Asks for one block and shows its bytes while it is typed. Every change of the text or the syntax
 * runs showBytes, which parses the field afresh, keeps the bytes in m_block, shows them or the
 * reason why there are none, and enables Send to match. The dialog sends nothing itself: the
 * caller reads block() once the dialog is accepted.
 */
#include "ui/rawblockdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RawBlockDialog::RawBlockDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgRawBlock"));
    setWindowTitle(QStringLiteral("Send Raw Block"));
    auto *intro = new QLabel(QStringLiteral("For bring-up: the block goes out exactly as typed, with no framing, "
                                            "no BCC and no handshake. The unit's answer shows in the monitor."),
                             this);
    intro->setWordWrap(true);

    cboSyntax = new QComboBox(this);
    cboSyntax->setObjectName(QStringLiteral("cboSyntax"));
    cboSyntax->setAccessibleName(QStringLiteral("Typed as"));
    // The order of the two items matters: setTyped and showBytes take index 0 as hex bytes and
    // index 1 as text with escapes.
    cboSyntax->addItem(QStringLiteral("Hex bytes (02 43 52 43 03 51)"));
    cboSyntax->addItem(QStringLiteral("Text with escapes (<STX>CRC<ETX>Q, \\x02, \\r)"));
    txtBlock = new QLineEdit(this);
    txtBlock->setObjectName(QStringLiteral("txtRawBlock"));
    txtBlock->setAccessibleName(QStringLiteral("Block"));
    labBytes = new QLabel(this);
    labBytes->setObjectName(QStringLiteral("labRawBytes"));
    labBytes->setAccessibleName(QStringLiteral("Bytes"));
    labBytes->setWordWrap(true);
    // Messages quote what was typed, such as a "<", which must not be taken for markup.
    labBytes->setTextFormat(Qt::PlainText);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Typed as:"), cboSyntax);
    form->addRow(QStringLiteral("&Block:"), txtBlock);
    form->addRow(QStringLiteral("Bytes:"), labBytes);

    buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *send = buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("cmdSendRaw"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(txtBlock, &QLineEdit::textChanged, this, &RawBlockDialog::showBytes);
    connect(cboSyntax, &QComboBox::currentIndexChanged, this, &RawBlockDialog::showBytes);
    // Nothing has been typed yet and no signal has come, so this first call sets the opening
    // state: the message for an empty block, and Send disabled. It needs labBytes and buttons to
    // exist.
    showBytes();
    resize(qMax(sizeHint().width(), 480), sizeHint().height());
}

// Either call may run showBytes through its signal, the first one still with the old text. The
// last run sees both new values, and if neither value changes, what is shown is already right.
void RawBlockDialog::setTyped(const QString &text, RawBlockSyntax syntax)
{
    cboSyntax->setCurrentIndex(syntax == RawBlockSyntax::HexBytes ? 0 : 1);
    txtBlock->setText(text);
}

void RawBlockDialog::showBytes()
{
    const RawBlockSyntax syntax = cboSyntax->currentIndex() == 0 ? RawBlockSyntax::HexBytes : RawBlockSyntax::EscapedText;
    QString problem;
    // A failed parse empties m_block, so block() never returns the bytes of an earlier text. After
    // Cancel it still holds the last good bytes, so the caller has to check the dialog's result.
    const bool ok = ParseRawBlock(txtBlock->text(), syntax, &m_block, &problem);
    // "02 43" shows as "2 bytes: 02 43".
    if (ok)
        labBytes->setText(QStringLiteral("%1 bytes: %2").arg(m_block.size()).arg(QString::fromLatin1(m_block.toHex(' ').toUpper())));
    else
        labBytes->setText(problem);
    // Cancel is made the default button while there is nothing to send, and gives that up when the
    // bytes are good.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(!ok);
    // Send is found by its role, since no member keeps it; Cancel has the reject role and stays
    // enabled.
    for (QAbstractButton *button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            button->setEnabled(ok);
}
