/*
 * Turns the settings stored in the session into check marks on the Comm menu's entries. The
 * session's settingChosen names the setting, its value is read back from the session and looked up
 * as a menu index, and SetMenuCheck moves the mark there. No copy of the values is kept here, so
 * showing the same setting twice gives the same marks.
 */
#include "ui/settingmarks.h"

#include "core/menuvalues.h"

#include <QAction>

// The copy in m_menus still holds references to the caller's lists, so the lists must outlive this
// object.
SettingMarks::SettingMarks(PortSession &session, const ValueMenus &menus, QObject *parent)
    : QObject(parent), m_session(session), m_menus(menus)
{
    connect(&session, &PortSession::settingChosen, this, &SettingMarks::showSettingChosen);
    connect(&session, &PortSession::portLost, this, &SettingMarks::clearPortMark);
}

void SettingMarks::showDefaults()
{
    for (PortSession::Setting setting : {PortSession::Setting::Baudrate, PortSession::Setting::Bitlength,
                                         PortSession::Setting::Parity, PortSession::Setting::Stopbit,
                                         PortSession::Setting::BccMode})
        showSettingChosen(setting);
}

// upper is the last index to clear, inclusive: 3 clears entries 0 to 3. setChecked does not emit
// triggered, so moving a mark runs no click handler connected to that signal.
void SettingMarks::SetMenuCheck(const QList<QAction *> &menuArray, qint16 upper, qint16 chosen)
{
    for (qint16 index = 0; index <= upper && index < menuArray.size(); ++index)
        menuArray[index]->setChecked(false);
    // An index outside the array, such as -1, leaves the menu without a mark.
    if (chosen >= 0 && chosen < menuArray.size())
        menuArray[chosen]->setChecked(true);
}

// The signal says which setting changed but not its value, so the session must have stored the new
// value before this runs.
void SettingMarks::showSettingChosen(PortSession::Setting setting)
{
    using namespace MenuValues;
    const ResorceSettings &settings = m_session.settings();
    const CommSettingRecord &line = settings.CommSetting;
    switch (setting) {
    case PortSession::Setting::Port:
        SetMenuCheck(m_menus.menCommNo, 3, qint16(indexOf(CommNoCount, portForIndex, line.Port)));
        break;
    case PortSession::Setting::Baudrate:
        SetMenuCheck(m_menus.menBaudrateValue, 4, qint16(indexOf(BaudrateCount, baudrateForIndex, line.Baudrate)));
        break;
    case PortSession::Setting::Bitlength:
        SetMenuCheck(m_menus.menBitlengthValue, 1,
                     qint16(indexOf(BitlengthCount, bitlengthForIndex, line.Bitlength)));
        break;
    case PortSession::Setting::Parity:
        SetMenuCheck(m_menus.menParityValue, 2, qint16(indexOf(ParityCount, parityForIndex, line.Parity)));
        break;
    case PortSession::Setting::Stopbit:
        SetMenuCheck(m_menus.menStopbitValue, 1, qint16(indexOf(StopbitCount, stopbitForIndex, line.Stopbit)));
        break;
    case PortSession::Setting::BccMode:
        SetMenuCheck(m_menus.menBCClengthValue, 1,
                     qint16(indexOf(BCClengthCount, bccModeForIndex, settings.BCCMode)));
        break;
    }
}

void SettingMarks::clearPortMark()
{
    // No port is in force once it is closed: no entry keeps the mark.
    if (!m_session.portOpen())
        for (QAction *entry : m_menus.menCommNo)
            entry->setChecked(false);
}
