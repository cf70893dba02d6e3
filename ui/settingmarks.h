#pragma once

// The check marks of the Comm menu's value arrays. They follow the settings
// that the session stores (its settingChosen): a setting chosen moves its
// menu's mark, and the port's entry loses its mark once the port is closed
// or lost. The entries' clicks stay the window's handlers; this only moves
// marks.

#include "session/portsession.h"

#include <QList>
#include <QObject>

class QAction;

class SettingMarks : public QObject {
    Q_OBJECT
public:
    // The value arrays of the Comm menu, as the window's form holds them;
    // they live as long as the window, which owns this.
    struct ValueMenus {
        const QList<QAction *> &menCommNo;
        const QList<QAction *> &menBaudrateValue;
        const QList<QAction *> &menBitlengthValue;
        const QList<QAction *> &menParityValue;
        const QList<QAction *> &menStopbitValue;
        const QList<QAction *> &menBCClengthValue;
    };

    SettingMarks(PortSession &session, const ValueMenus &menus, QObject *parent);

    // The marks on the entries that give the line and protocol settings; no
    // port entry has one yet (the window's start).
    void showDefaults();
    // The mark of the value menu whose setting the session stored.
    void showSettingChosen(PortSession::Setting setting);
    // Port Close or a lost device: no Comm entry carries the mark then.
    void clearPortMark();

    // Moves the check mark within one value menu; nothing else.
    static void SetMenuCheck(const QList<QAction *> &menuArray, qint16 upper, qint16 chosen);

private:
    PortSession &m_session;
    ValueMenus m_menus;
};
