#include "link/commport.h"

#include "core/messagereporter.h"
#include "link/windowlines.h"
#include "link/serialcontrol.h"

namespace {

const QString ClosedStatus = QStringLiteral("Comm port status : closed");

void ReportPortFailure(WindowLines &display, const QString &description)
{
    display.setMessageLine(QStringLiteral("Comm port setting error : ") + description);
    ReportFailure(description);
}

void ShowClosed(WindowLines &display)
{
    display.setCommStatus(ClosedStatus);
    display.setPortOpenEnabled(true);
    display.setPortCloseEnabled(false);
}

} // namespace

void CommOpen(SerialControl &MSComm1, WindowLines &display, const PortSettings &settings)
{
    bool opened = false;
    try {
        if (MSComm1.PortOpen())
            return;
        const CommSettingRecord &setting = settings.CommSetting;
        MSComm1.setCommPort(setting.Port);
        MSComm1.setSettings(MakeSettings(setting));
        MSComm1.setRThreshold(1);
        MSComm1.setRTSEnable(settings.RTSFlag != 0);
        MSComm1.setDTREnable(settings.DTRFlag != 0);
        MSComm1.setPortOpen(true);
        opened = true;

        const QString status = QStringLiteral("Comm port status : opened\r\nComm ")
            + QString::number(MSComm1.CommPort()) + QStringLiteral(" : ")
            + QString::fromLatin1(MSComm1.Settings());
        display.setCommStatus(status);
        display.setMessageLine(QStringLiteral("Comm port open complete"));
        display.setPortOpenEnabled(false);
        display.setPortCloseEnabled(true);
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
        ReportPortFailure(display, error.report());
    }
}

void CommClose(SerialControl &MSComm1, WindowLines &display)
{
    try {
        if (!MSComm1.PortOpen())
            return;
        MSComm1.setPortOpen(false);
        ShowClosed(display);
    } catch (const SerialError &error) {
        ReportPortFailure(display, error.report());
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
    ReportPortFailure(display, description);
}
