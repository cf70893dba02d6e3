#include "link/commport.h"

#include "core/messageboxes.h"
#include "core/messagetexts.h"
#include "link/windowlines.h"
#include "link/serialcontrol.h"

namespace {

void ShowClosed(WindowLines &display)
{
    display.setCommStatus(QString::fromLatin1(MessageTexts::PortClosedStatus));
    display.setPortOpenEnabled(true);
    display.setPortCloseEnabled(false);
}

} // namespace

PortFailure CommOpen(SerialControl &MSComm1, WindowLines &display, const PortSettings &settings)
{
    PortFailure failure;
    bool opened = false;
    try {
        if (MSComm1.PortOpen())
            return failure;
        const CommSettingRecord &setting = settings.CommSetting;
        MSComm1.setCommPort(setting.Port);
        // A failure here is shown first; the control then refuses the value, as it did the empty text.
        MakeSettings(setting, &failure.settingsFailure);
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
        return failure;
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
        failure.description = error.report();
        return failure;
    }
}

PortFailure CommClose(SerialControl &MSComm1, WindowLines &display)
{
    PortFailure failure;
    try {
        if (!MSComm1.PortOpen())
            return failure;
        MSComm1.setPortOpen(false);
        ShowClosed(display);
    } catch (const SerialError &error) {
        failure.description = error.report();
    }
    return failure;
}

void ShowPortFailure(const PortFailure &failure, WindowLines &display, MessageBoxes &boxes)
{
    if (!failure.settingsFailure.isEmpty())
        boxes.showFailure(failure.settingsFailure);
    if (failure.description.isEmpty())
        return;
    display.setMessageLine(MessageTexts::portSettingError(failure.description));
    boxes.showFailure(failure.description);
}

void CommLost(SerialControl &MSComm1, WindowLines &display)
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
}

void ShowPortLoss(const PortLoss &loss, WindowLines &display, MessageBoxes &boxes)
{
    display.setMessageLine(MessageTexts::portLost(loss));
    boxes.showFailure(loss.description());
}
