#pragma once

// The devices behind the Comm entries of the window. Each "Comm N" entry shows
// the device it opens beside its caption and, as its tip, the device in full
// (stable name, kernel name, description, maker, VID:PID, serial number) or that
// it is not there now; the captions follow devices as they come and go.
// "Choose Device..." beside Port Open (in the menu that holds it, so that it
// stays at hand while a port is open) asks for a device and a Comm entry,
// maps the one to the other and opens the port; the choice is remembered for
// the next runs only when the port opened, and otherwise the entry keeps the
// device it had.

#include "link/devicelist.h"
#include "link/portmap.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DeviceMemory;
class PortMapHolder;
class QAction;
class QMenu;
class QWidget;

struct DeviceChoice {
    int port = 0;   // 1 to 4
    QString device; // the path
};

class DeviceMenu : public QObject {
    Q_OBJECT
public:
    // Opens Comm entry Index (0 first) as choosing it in the menu does; true when the port is open then.
    using OpenEntry = std::function<bool(int Index)>;
    // Asks the operator for a device, port being the Comm entry offered first; nothing on Cancel.
    using Ask = std::function<std::optional<DeviceChoice>(QWidget *parent, int port)>;

    // memory may be null: choices then last for the run. All must outlive the menu.
    DeviceMenu(DeviceList &devices, PortMapHolder &portMapHolder, DeviceMemory *memory, QObject *parent = nullptr);

    // Takes over the captions and tips of the Comm entries and adds "Choose Device..." after Port
    // Open in the menu that holds it; window is the parent of the chooser.
    void attach(QWidget *window, QMenu *portOpen, const QList<QAction *> &commEntries, OpenEntry openEntry);
    // Names a device that no list describes, for instance the simulated unit's pseudo-terminal.
    void describeDevice(const QString &device, const QString &description);
    // The question that "Choose Device..." asks; by default the device chooser dialog.
    void setAsk(Ask ask) { m_ask = std::move(ask); }

    // Beside the caption of Comm port: the device, short.
    QString caption(int port) const;
    // The device of Comm port in full, and whether it is there.
    QString details(int port) const;

    // Maps the device to the Comm entry and opens it; remembered when it opened, undone when not.
    bool choose(const DeviceChoice &choice);
    // Opens the Comm entry (1 to 4) with the device it has now; true when it opened.
    bool openEntry(int port);
    // The device of a Comm entry (1 to 4).
    QString portDevice(int port) const;
    // The menu that holds Port Open and Choose Device..., and that entry; null before attach().
    QMenu *commMenu() const;
    QAction *chooseEntry() const { return m_chooseEntry; }

public slots:
    void chooseDevice();
    void showDevices();

private:
    std::optional<DeviceChoice> askWithDialog(QWidget *parent, int port) const;
    int checkedPort() const;

    DeviceList &m_devices;
    PortMapHolder &m_portMapHolder;
    DeviceMemory *m_memory;
    QHash<QString, QString> m_descriptions;
    Ask m_ask;

    QWidget *m_window = nullptr;
    QMenu *m_portOpen = nullptr;
    QList<QAction *> m_commEntries;
    QAction *m_chooseEntry = nullptr;
    OpenEntry m_openEntry;
    int m_lastPort = 1; // the Comm entry last chosen
};
