#pragma once

// The status bar's passing messages ("Trace saved to ...", a menu entry's
// tip) in a line of their own that shortens a text too long for it with an
// ellipsis in the middle and gives the whole text as its tool tip and
// accessible description, where QStatusBar's own message would be cut at the
// edge. It also takes the tips that the window's menus and controls show
// while hovered. A message with a timeout goes again after it. While one
// shows it takes up to half the bar, the counters giving way to "...".

#include "ui/elidedlabel.h"

class QStatusBar;
class QTimer;

class PassingMessage : public ElidedLabel {
    Q_OBJECT
public:
    // Stands first in the bar and takes the status tips that reach window.
    PassingMessage(QStatusBar *bar, QWidget *window);

    void showMessage(const QString &text, int timeoutMs = 0);
    void clearMessage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeRoom();

    QTimer *m_timeout;
};
