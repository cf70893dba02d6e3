#include "link/commport.h"

#include "core/messagereporter.h"
#include "core/messagetexts.h"
#include "link/windowlines.h"
#include "link/serialcontrol.h"

namespace {

QString ReportPortFailure(WindowLines &display, const QString &description)
{
    display.setMessageLine(MessageTexts::portSettingError(description));
    ReportFailure(description);
    return description;
}

void ShowClosed(WindowLines &display)
{
    display.setCommStatus(QString::fromLatin1(MessageTexts::PortClosedStatus));
    display.setPortOpenEnabled(true);
    display.setPortCloseEnabled(false);
}

} // namespace

QString CommOpen(SerialControl &MSComm1, WindowLines &display, const PortSettings &settings)
{
    bool opened = false;
    try {
        if (MSComm1.PortOpen())
            return QString();
        const CommSettingRecord &setting = settings.CommSetting;
        MSComm1.setCommPort(setting.Port);
        QString settingsFailure;
        MakeSettings(setting, &settingsFailure);
        if (!settingsFailure.isEmpty())
            ReportFailure(settingsFailure); // and the control refuses the value, as it did the empty text
        MSComm1.setSettings(LineOf(setting));
        MSComm1.setRThreshold(1);
        MSComm1.setRTSEnable(settings.RTSFlag != 0);
        MSComm1.setDTREnable(settings.DTRFlag != 0);
        MSComm1.setPortOpen(true);
        opened = true;

        display.setCommStatus(MessageTexts::portOpenedStatus(MSComm1.CommPort(), MSComm1.SettingsShown()));
        display.setMessageLine(MessageTexts::portOpenComplete());
        display.setPortOpenEnabled(false);
        display.setPortCloseEnabled(true);
        return QString();
    } catch (const SerialError &error) {
        // The display still shows the port closed; a port that did open
        // before a later step failed is closed again to match it, or the
        // operator could neither use it nor close it.
        if (opened) {
            try {
                MSComm1.setPortOpen(false);
            } catch (const SerialError &) {
                // The failure already being reported is the one that matters.
            }
        }
        return ReportPortFailure(display, error.report());
    }
}

QString CommClose(SerialControl &MSComm1, WindowLines &display)
{
    try {
        if (!MSComm1.PortOpen())
            return QString();
        MSComm1.setPortOpen(false);
        ShowClosed(display);
        return QString();
    } catch (const SerialError &error) {
        return ReportPortFailure(display, error.report());
    }
}

void CommLost(SerialControl &MSComm1, WindowLines &display, const QString &description)
{
    bool open = false;
    try {
        open = MSComm1.PortOpen();
    } catch (const SerialError &) {
        // A control that cannot even say is taken as closed, as the loss says.
    }
    // Opened again already (from inside a wait): the display shows that port.
    if (!open)
        ShowClosed(display);
    display.setMessageLine(MessageTexts::portLost(description));
    ReportFailure(description);
}
