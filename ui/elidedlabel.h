#pragma once

// A sunken line at the foot of the window (the message line, the port status
// line) that shows its whole text when it fits, and otherwise as many lines
// as fit with the last one shortened in the middle ("..."), so that the start
// and the end of a long device path both stay in view. The whole text is then
// the tool tip, with any tip of the line's own after it. text() is always the
// whole text.
//
// A line with an accessible name of its own ("Message") keeps it; its text is
// then the accessible description, and each change of it is announced once
// (an alert event beside the description's change).

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Sets the text and works out what fits. The tool tip is the whole text
    // when it does not fit, followed by `tip` if there is one.
    void setFullText(const QString &text, const QString &tip = QString());
    // What the line shows: the text, or its shortened form.
    QString shownText() const { return m_shown; }
    bool isElided() const { return m_elided; }

    // The text as it fits lines of `width` pixels, at most maxLines of them;
    // *elided says whether it had to be shortened.
    static QString fitText(const QString &text, const QFont &font, int width, int maxLines, bool *elided);

signals:
    // A new text was announced to assistive technologies (once per change).
    void announced(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShown();

    QString m_shown;
    QString m_tip;
    bool m_elided = false;
};
