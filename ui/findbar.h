#pragma once

// The find bar of the monitor: a field, Previous and Next, Match case, and
// HEX bytes. With HEX bytes the field holds bytes as hex pairs ("02 43 52" or
// "024352"), found both where the monitor shows them in HEX and where it shows
// them in ASCII. A search goes on from the current selection and wraps at the
// end; the match is selected and scrolled into view. Enter finds the next
// match, Shift+Enter the previous one, Escape closes the bar.

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QPlainTextEdit *text, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void setMatchCase(bool on);
    void setHexBytes(bool on);
    // ASCII lines name their control characters (controlnames.h): HEX bytes
    // are found in that form too.
    void setControlNames(bool on) { m_controlNames = on; }

    // The match after (or before) `from` in the document, wrapping once;
    // null when there is none or the pattern is no hex bytes. *wrapped says
    // whether it wrapped.
    // HEX bytes are found exactly: "41" is "A", never "a".
    static QTextCursor find(const QTextDocument *document, const QTextCursor &from, const QString &pattern,
                            bool matchCase, bool hexBytes, bool backward, bool *wrapped = nullptr,
                            bool controlNames = false);
    // The bytes of a hex text ("02 43", "0243", "02,43"); false when it is none.
    static bool parseHexBytes(const QString &text, QByteArray *bytes);

public slots:
    // Shows the bar with the field focused and its text selected.
    void open();
    bool findNext();
    bool findPrevious();

signals:
    void closed();
    // Before each search: the text may bring what it has not shown yet.
    void aboutToSearch();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool findFrom(bool backward);
    void showResult(const QString &text, bool failed);

    QPlainTextEdit *m_text;
    QLineEdit *m_field;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_matchCase;
    QToolButton *m_hexBytes;
    QLabel *m_result;
    bool m_controlNames = false;
};
