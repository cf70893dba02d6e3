#include "ui/rawblockdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RawBlockDialog::RawBlockDialog(QWidget *parent, const QString &historyPath)
    : QDialog(parent), m_history(historyPath)
{
    setObjectName(QStringLiteral("dlgRawBlock"));
    setWindowTitle(QStringLiteral("Send Raw Block"));
    auto *intro = new QLabel(QStringLiteral("For bring-up: the block goes out exactly as typed, with no framing, "
                                            "no BCC and no handshake. The unit's answer shows in the monitor. "
                                            "Enter sends; Up and Down bring back the blocks sent before."),
                             this);
    intro->setWordWrap(true);

    cboSyntax = new QComboBox(this);
    cboSyntax->setObjectName(QStringLiteral("cboSyntax"));
    cboSyntax->setAccessibleName(QStringLiteral("Typed as"));
    cboSyntax->addItem(QStringLiteral("Hex bytes (02 43 52 43 03 51)"));
    cboSyntax->addItem(QStringLiteral("Text with escapes (<STX>CRC<ETX>Q, \\x02, \\r)"));
    txtBlock = new QLineEdit(this);
    txtBlock->setObjectName(QStringLiteral("txtRawBlock"));
    txtBlock->setAccessibleName(QStringLiteral("Block"));
    txtBlock->installEventFilter(this);
    labBytes = new QLabel(this);
    labBytes->setObjectName(QStringLiteral("labRawBytes"));
    labBytes->setAccessibleName(QStringLiteral("Bytes"));
    labBytes->setWordWrap(true);
    labBytes->setTextFormat(Qt::PlainText);
    labOutcome = new QLabel(this);
    labOutcome->setObjectName(QStringLiteral("labRawOutcome"));
    labOutcome->setAccessibleName(QStringLiteral("Outcome"));
    labOutcome->setWordWrap(true);
    labOutcome->setTextFormat(Qt::PlainText);
    chkKeepOpen = new QCheckBox(QStringLiteral("&Keep open after sending"), this);
    chkKeepOpen->setObjectName(QStringLiteral("chkKeepOpen"));
    chkKeepOpen->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Typed as:"), cboSyntax);
    form->addRow(QStringLiteral("&Block:"), txtBlock);
    form->addRow(QStringLiteral("Bytes:"), labBytes);
    form->addRow(QString(), labOutcome);

    buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    cmdSend = buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::ActionRole);
    cmdSend->setObjectName(QStringLiteral("cmdSendRaw"));
    cmdSend->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(chkKeepOpen);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmdSend, &QPushButton::clicked, this, &RawBlockDialog::send);
    // Enter in the field presses Send, the default button (nothing while it is off).
    connect(txtBlock, &QLineEdit::textEdited, this, [this] { m_historyAt = -1; });
    connect(txtBlock, &QLineEdit::textChanged, this, &RawBlockDialog::showBytes);
    connect(cboSyntax, &QComboBox::currentIndexChanged, this, &RawBlockDialog::showBytes);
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

QString RawBlockDialog::bytesText(const QByteArray &block)
{
    const QString count = block.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(block.size());
    return count + QStringLiteral(": ") + QString::fromLatin1(block.toHex(' ').toUpper());
}

void RawBlockDialog::showBytes()
{
    const RawBlockSyntax syntax = cboSyntax->currentIndex() == 0 ? RawBlockSyntax::HexBytes : RawBlockSyntax::EscapedText;
    QString problem;
    m_valid = ParseRawBlock(txtBlock->text(), syntax, &m_block, &problem);
    if (!m_valid)
        m_block.clear();
    const QString shown = m_valid ? bytesText(m_block) : problem;
    labBytes->setText(shown);
    labBytes->setAccessibleDescription(shown);
    // Nothing to send while the text makes no block: Send says so by being off.
    cmdSend->setEnabled(m_valid);
    cmdSend->setToolTip(m_valid ? QStringLiteral("Send these bytes (Enter)") : problem);
}

void RawBlockDialog::send()
{
    if (!m_valid)
        return;
    const TypedBlock typed{txtBlock->text(), cboSyntax->currentIndex() == 0 ? RawBlockSyntax::HexBytes
                                                                              : RawBlockSyntax::EscapedText};
    emit sendRequested(m_block);
    // Kept whatever became of it: it is what the operator typed.
    QString reason;
    if (!m_history.add(typed, &reason))
        labOutcome->setText(labOutcome->text() + QStringLiteral(" (the history was not saved: %1)").arg(reason));
    m_historyAt = -1;
}

void RawBlockDialog::showOutcome(bool sent, const QString &text)
{
    labOutcome->setText(text);
    labOutcome->setAccessibleDescription(text);
    labOutcome->setForegroundRole(sent ? QPalette::WindowText : QPalette::BrightText);
    if (sent && !chkKeepOpen->isChecked())
        accept();
    // Enter sends the same block again; what is typed next takes its place.
    if (sent)
        txtBlock->selectAll();
}

void RawBlockDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Opened to type a block: the field has the keys.
    txtBlock->setFocus(Qt::ActiveWindowFocusReason);
}

void RawBlockDialog::stepHistory(int step)
{
    const QList<TypedBlock> &entries = m_history.entries();
    if (entries.isEmpty())
        return;
    if (m_historyAt < 0)
        m_typing = txtBlock->text();
    int at = m_historyAt < 0 ? int(entries.size()) : m_historyAt;
    at += step;
    if (at >= entries.size()) {
        // Below the newest: back to what was being typed.
        m_historyAt = -1;
        txtBlock->setText(m_typing);
        return;
    }
    at = qMax(0, at);
    m_historyAt = at;
    setTyped(entries.at(at).text, entries.at(at).syntax);
}

bool RawBlockDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtBlock && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepHistory(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
