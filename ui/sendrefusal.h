#pragma once

// Why Send Command sent nothing, kept in view. The engine refuses a command
// while the unit keeps sending or an exchange runs, and says so on the
// message line, which the next verdict overwrites within milliseconds under
// a busy unit. The refusal therefore stays in a field of its own in the
// status bar ("Not sent: the unit is sending a block") until a command goes
// out, and the Send button's tip and accessible description say why it
// could not send.

#include "core/lineevent.h"

#include <QObject>
#include <QString>

class ElidedLabel;
class QAbstractButton;
class QStatusBar;

class SendRefusal : public QObject {
    Q_OBJECT
public:
    // Adds its field to the bar (hidden until a refusal); the button is the
    // one whose tip tells why. Both live as long as the window that owns this.
    SendRefusal(QStatusBar *bar, QAbstractButton *send, QObject *parent = nullptr);

    // Each block and verdict of the session: a refused command shows, the
    // first block of the next command clears it.
    void takeLineEvent(const LineEvent &event);

    // The refusal in view, or empty.
    QString refusal() const { return m_refusal; }

    // "Not sent: " and the reason.
    static QString fieldText(const QString &reason);

private:
    void show(const QString &reason);
    void clear();

    ElidedLabel *m_field;
    QAbstractButton *m_send;
    QString m_sendTip; // the button's own tip
    QString m_refusal;
};
