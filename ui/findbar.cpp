/*
 * Searches a text view for typed text or for bytes given in hex, and shows the outcome beside the
 * field. Buttons, Enter and Shift+Enter all end in findFrom, which checks the pattern, has the
 * static find() look for it from the view's cursor, and selects the match in the view. That
 * selection is the starting point of the next search, so repeated calls step through the matches.
 * find() itself touches no state of the bar and goes round the end of the document once. Closing
 * hides the bar, gives the focus back to the text and emits closed().
 */
#include "ui/findbar.h"

#include "monitor/controlnames.h"
#include "ui/warningcolour.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>

namespace {

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &accessibleName,
                        const QString &tip, bool checkable)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setToolTip(tip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

// How the monitor shows bytes in ASCII mode: NUL and CR as the character of code 1.
QString asciiShown(const QByteArray &bytes)
{
    // Each byte becomes one character, so 02 00 43 turns into the codes 2, 1 and the letter C, as
    // they stand in an ASCII line.
    QString shown;
    for (const char c : bytes)
        shown += QLatin1Char(c == '\0' || c == '\r' ? '\x01' : c);
    return shown;
}

} // namespace

FindBar::FindBar(QPlainTextEdit *text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("barFind"));
    setAccessibleName(QStringLiteral("Find in the monitor"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("txtFind"));
    m_field->setAccessibleName(QStringLiteral("Find"));
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(true);
    // The clear button is a button of the field's own.
    for (QAction *action : m_field->actions())
        action->setText(QStringLiteral("Clear"));
    for (QWidget *button : m_field->findChildren<QToolButton *>())
        button->setAccessibleName(QStringLiteral("Clear"));
    m_previous = toolButton(this, "cmdFindPrevious", QStringLiteral("\u2191"), QStringLiteral("Previous"),
                            QStringLiteral("Previous match (Shift+F3)"), false);
    m_next = toolButton(this, "cmdFindNext", QStringLiteral("\u2193"), QStringLiteral("Next"),
                        QStringLiteral("Next match (F3)"), false);
    m_matchCase = toolButton(this, "optMatchCase", QStringLiteral("Aa"), QStringLiteral("Match case"),
                             QStringLiteral("Match case"), true);
    m_hexBytes = toolButton(this, "optHexBytes", QStringLiteral("HEX"), QStringLiteral("HEX bytes"),
                            QStringLiteral("Find bytes typed as hex pairs (02 43 52), in HEX and in ASCII lines"),
                            true);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("labFindResult"));
    m_result->setAccessibleName(QStringLiteral("Find result"));
    auto *close = toolButton(this, "cmdFindClose", QStringLiteral("\u2715"), QStringLiteral("Close find"),
                             QStringLiteral("Close (Escape)"), false);

    row->addWidget(m_field, 1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_matchCase);
    row->addWidget(m_hexBytes);
    row->addWidget(m_result);
    row->addWidget(close);

    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_field, &QLineEdit::returnPressed, this, &FindBar::findNext);
    m_field->installEventFilter(this); // Shift+Enter before the field takes it as Enter
    // An outcome belongs to the pattern it was found for, so editing the field clears it.
    connect(m_field, &QLineEdit::textChanged, this, [this] { showResult(QString(), false); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        m_text->setFocus(Qt::OtherFocusReason);
        emit closed();
    });
    // The bar stays out of sight until open() is called.
    hide();
}

void FindBar::setMatchCase(bool on)
{
    m_matchCase->setChecked(on);
}

void FindBar::setHexBytes(bool on)
{
    m_hexBytes->setChecked(on);
}

void FindBar::open()
{
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    // With the old pattern selected, typing replaces it, while Enter searches for it again.
    m_field->selectAll();
}

bool FindBar::findNext()
{
    return findFrom(false);
}

bool FindBar::findPrevious()
{
    return findFrom(true);
}

// Returns true when a match was selected. An empty pattern returns false without a message, and a
// failed search leaves the view's cursor where it was.
bool FindBar::findFrom(bool backward)
{
    const QString pattern = m_field->text();
    if (pattern.isEmpty())
        return false;
    // These bytes serve just as a check, so that a mistyped pattern is told apart from one that is
    // not found; find() parses the pattern again.
    QByteArray bytes;
    if (m_hexBytes->isChecked() && !parseHexBytes(pattern, &bytes)) {
        showResult(QStringLiteral("not hex bytes"), true);
        return false;
    }
    // Sent before the document and the cursor are read, so that directly connected slots have
    // finished with the view when the search begins.
    emit aboutToSearch();
    bool wrapped = false;
    const QTextCursor match = find(m_text->document(), m_text->textCursor(), pattern, m_matchCase->isChecked(),
                                   m_hexBytes->isChecked(), backward, &wrapped, m_controlNames);
    if (match.isNull()) {
        showResult(QStringLiteral("not found"), true);
        return false;
    }
    // The match becomes the view's selection; a forward search goes on from its end, a backward
    // one from its start.
    m_text->setTextCursor(match);
    m_text->ensureCursorVisible();
    showResult(wrapped ? QStringLiteral("wrapped") : QString(), false);
    return true;
}

void FindBar::showResult(const QString &text, bool failed)
{
    m_result->setText(text);
    // From the palette, so that a dark desktop shows it too.
    QPalette colours = palette();
    // The colours are copied afresh from the bar each time, so the warning colour goes away with
    // the next result that is no failure.
    if (failed)
        colours.setColor(QPalette::WindowText, WarningColour(colours));
    m_result->setPalette(colours);
    m_result->setAccessibleDescription(text);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the field, which would otherwise emit returnPressed and
    // search forward as well. A plain Enter passes through and reaches findNext that way.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            findPrevious();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        m_text->setFocus(Qt::OtherFocusReason);
        emit closed();
        return;
    }
    // Enter is the bar's own: the field found the next match already.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter typed in the field was taken by eventFilter, so this serves the key when it
        // comes from elsewhere in the bar.
        if (event->modifiers() & Qt::ShiftModifier)
            findPrevious();
        // Accepting stops the key here, so that it does not travel on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Separators are dropped before the digits are paired: "02 43,52" becomes 024352 and gives three
// bytes, and "0 243" reads as 02 43. An odd number of digits or none at all fails, and *bytes is
// written only on success.
bool FindBar::parseHexBytes(const QString &text, QByteArray *bytes)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("[\\s,:]")));
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return false;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // fromHex skips characters that are not hex digits instead of failing, so they must be refused
    // before it.
    if (!hex.match(digits).hasMatch())
        return false;
    *bytes = QByteArray::fromHex(digits.toLatin1());
    return true;
}

// Returns the match as a selection, or a null cursor when there is none or the hex pattern does
// not parse. wrapped may be null.
QTextCursor FindBar::find(const QTextDocument *document, const QTextCursor &from, const QString &pattern,
                          bool matchCase, bool hexBytes, bool backward, bool *wrapped, bool controlNames)
{
    if (wrapped)
        *wrapped = false;
    QStringList needles;
    if (hexBytes) {
        QByteArray bytes;
        if (!parseHexBytes(pattern, &bytes))
            return QTextCursor();
        // A byte string can stand in the text in more than one form, so each is searched for: 02
        // 43 gives the needle "02 43" for HEX lines and code 2 followed by C for ASCII lines.
        needles << QString::fromLatin1(bytes.toHex(' ').toUpper()) << asciiShown(bytes);
        // The form with named control characters is added when the view shows names and it differs
        // from the ASCII form, which is last in the list here; an equal needle would just repeat
        // the search.
        const QString named = QString::fromLatin1(NameControlCharacters(bytes));
        if (controlNames && named != needles.last())
            needles << named;
    } else {
        needles << pattern;
    }
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    // HEX pairs are capitals whatever the case asked for; ASCII bytes are exact.
    const bool exact = matchCase || hexBytes;
    if (exact)
        flags |= QTextDocument::FindCaseSensitively;

    // The nearest of the needles' matches in the direction of the search.
    auto nearest = [&](const QTextCursor &start) {
        QTextCursor best;
        for (const QString &needle : needles) {
            const QTextCursor found = document->find(needle, start, flags);
            if (found.isNull())
                continue;
            // Forward, matches at 40 and 25 give 25; backward they give 40. At the same position
            // the needle listed first wins.
            if (best.isNull() || (backward ? found.selectionStart() > best.selectionStart()
                                           : found.selectionStart() < best.selectionStart()))
                best = found;
        }
        return best;
    };
    QTextCursor match = nearest(from);
    if (match.isNull()) {
        // The second pass starts at the far edge and covers the whole document, so a sole match
        // that is already selected is found again and reported as wrapped. The cast is needed
        // because a cursor takes a non-const document; here the cursor just moves.
        QTextCursor edge(const_cast<QTextDocument *>(document));
        edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        match = nearest(edge);
        if (!match.isNull() && wrapped)
            *wrapped = true;
    }
    return match;
}
