#pragma once

// The device chooser (Comm, Port Open, Choose Device...): the serial ports of
// the system with their stable names, description, maker, VID:PID, serial
// number and whether another program holds them, kept up to date as devices
// come and go; the Comm entry to map; and the path, which may also name a
// device that is not listed (a pseudo-terminal). The dialog only asks: the
// caller maps, opens and remembers.

#include "link/portmap.h"

#include <QDialog>

class DeviceList;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

class DeviceChooser : public QDialog {
    Q_OBJECT
public:
    enum Column { PortColumn, StableNameColumn, DescriptionColumn, MakerColumn, IdsColumn, SerialColumn,
                  StateColumn, ColumnCount };

    // port: the Comm entry offered first (1 to 4). The list must outlive the dialog.
    DeviceChooser(const DeviceList &devices, const PortMap &portMap, int port, QWidget *parent = nullptr);

    // The Comm entry (1 to 4) and the device path chosen.
    int port() const;
    QString device() const;

private:
    void fillList();
    void takeSelectedRow();
    void updateOpenButton();

    const DeviceList &m_devices;
    PortMap m_portMap;

    QTreeWidget *lisDevices = nullptr;
    QLabel *labNoDevices = nullptr;
    QComboBox *cboComm = nullptr;
    QLineEdit *txtDevice = nullptr;
    QDialogButtonBox *buttons = nullptr;
};
