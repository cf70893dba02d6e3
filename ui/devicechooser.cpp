/*
 * Shows the system's serial ports as rows of a tree and lets the operator pick or type the device
 * for a Comm entry. The path field holds the answer: selecting a row copies that port's name into
 * it, and device() reads the field, so listed and typed devices take the same way out. Each change
 * of the field decides whether Open is enabled. The list is built again from the device list at
 * every changed signal, with the tree's signals blocked so that the refill leaves the field alone.
 * The State column reads the port map copied at construction.
 */
#include "ui/devicechooser.h"

#include "link/devicelist.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Which Comm entries lead to a port, by either of its names.
QString mappedTo(const PortMap &portMap, const SerialPortEntry &entry)
{
    // Several Comm entries may lead to one port, which gives "Comm 1, Comm 3"; with none the
    // result is empty and stateOf leaves the part out.
    QStringList ports;
    for (int port = 1; port <= PortMap::PortCount; ++port)
        if (entry.isNamed(portMap.device(port)))
            ports << QStringLiteral("Comm %1").arg(port);
    return ports.join(QStringLiteral(", "));
}

// Puts the State text together from the parts that are known: a port held by PROGRAM and mapped to
// the second entry reads "busy: PROGRAM, Comm 2", a free unmapped one just "free".
QString stateOf(const SerialPortEntry &entry, const PortMap &portMap)
{
    QString state = entry.busy ? QStringLiteral("busy") : QStringLiteral("free");
    if (!entry.busyBy.isEmpty())
        state += QStringLiteral(": ") + entry.busyBy;
    const QString mapped = mappedTo(portMap, entry);
    if (!mapped.isEmpty())
        state += QStringLiteral(", ") + mapped;
    return state;
}

} // namespace

DeviceChooser::DeviceChooser(const DeviceList &devices, const PortMap &portMap, int port, QWidget *parent)
    : QDialog(parent), m_devices(devices), m_portMap(portMap)
{
    setObjectName(QStringLiteral("frmDeviceChooser"));
    setWindowTitle(QStringLiteral("Choose Device"));

    auto *intro = new QLabel(QStringLiteral("The serial ports of this system; the list follows devices as they "
                                            "come and go. Choose one for a Comm entry, or type the path of "
                                            "another device, or a serial line on the network: "
                                            "rfc2217://HOST:PORT (RFC 2217) or tcp://HOST:PORT (raw)."),
                             this);
    intro->setWordWrap(true);

    lisDevices = new QTreeWidget(this);
    lisDevices->setObjectName(QStringLiteral("lisDevices"));
    lisDevices->setAccessibleName(QStringLiteral("Serial ports"));
    lisDevices->setRootIsDecorated(false);
    lisDevices->setUniformRowHeights(true);
    lisDevices->setAllColumnsShowFocus(true);
    lisDevices->setColumnCount(ColumnCount);
    // The labels must stand in the order of the Column enum, since fillList sets each text by its
    // enum value.
    lisDevices->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Stable name (/dev/serial/by-id)"),
                                 QStringLiteral("Description"), QStringLiteral("Maker"), QStringLiteral("VID:PID"),
                                 QStringLiteral("Serial number"), QStringLiteral("State")});
    lisDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lisDevices->header()->setStretchLastSection(true);

    labNoDevices = new QLabel(QStringLiteral("No serial ports found. Plug the adapter in: it shows here within a "
                                             "second."),
                              this);
    labNoDevices->setObjectName(QStringLiteral("labNoDevices"));
    labNoDevices->setWordWrap(true);

    cboComm = new QComboBox(this);
    cboComm->setObjectName(QStringLiteral("cboComm"));
    // Named by what it is, not by the entry it shows.
    cboComm->setAccessibleName(QStringLiteral("Comm entry"));
    // The entry's number is stored as the item's data, and port() reads it from there instead of
    // working it out from the index.
    for (int number = 1; number <= PortMap::PortCount; ++number)
        cboComm->addItem(QStringLiteral("Comm %1 (now %2)").arg(number).arg(portMap.device(number)), number);
    // Entries count from 1 and combo indexes from 0. A port of 0 is raised to 1 and so selects
    // index 0.
    cboComm->setCurrentIndex(qBound(1, port, PortMap::PortCount) - 1);

    txtDevice = new QLineEdit(this);
    txtDevice->setObjectName(QStringLiteral("txtDevice"));
    txtDevice->setAccessibleName(QStringLiteral("Device"));
    txtDevice->setPlaceholderText(QStringLiteral("/dev/ttyUSB0, /dev/serial/by-id/... or rfc2217://HOST:PORT"));

    auto *form = new QFormLayout;
    // The ampersand makes Alt+C a shortcut; the form layout ties the label to its field, so the
    // key moves the focus there.
    form->addRow(QStringLiteral("&Comm entry:"), cboComm);
    form->addRow(QStringLiteral("&Device:"), txtDevice);

    buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Open)->setObjectName(QStringLiteral("cmdOpen"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(lisDevices, 1);
    layout->addWidget(labNoDevices);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(900, 360);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lisDevices, &QTreeWidget::itemSelectionChanged, this, &DeviceChooser::takeSelectedRow);
    // By the time of a double click the row's selection has filled the field. The test keeps to
    // the rule of the Open button: no device, no accept.
    connect(lisDevices, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!device().isEmpty())
            accept();
    });
    connect(txtDevice, &QLineEdit::textChanged, this, &DeviceChooser::updateOpenButton);
    connect(&devices, &DeviceList::changed, this, &DeviceChooser::fillList);

    // The rows must exist before the mapped device can be looked for among them below.
    fillList();
    // The device that the Comm entry opens now, if it is listed.
    txtDevice->setText(portMap.device(port));
    // A row matches by its stored name or by its system location. Making it current runs
    // takeSelectedRow, so the field then holds the stored name even if the map had the other one.
    // Without a match the mapped path stays in the field and no row is picked here.
    for (int row = 0; row < lisDevices->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = lisDevices->topLevelItem(row);
        if (item->data(PortColumn, Qt::UserRole).toString() == portMap.device(port)
            || item->text(PortColumn) == portMap.device(port))
            lisDevices->setCurrentItem(item);
    }
    // An empty device leaves the field's text unchanged, so textChanged is not sent and the button
    // has to be set here.
    updateOpenButton();
}

int DeviceChooser::port() const
{
    return cboComm->currentData().toInt();
}

QString DeviceChooser::device() const
{
    // A field of blanks counts as empty, and blanks around a pasted path are dropped.
    return txtDevice->text().trimmed();
}

void DeviceChooser::fillList()
{
    // The selection stays on its port while the others come and go.
    const QString selected = lisDevices->currentItem() ? lisDevices->currentItem()->text(PortColumn) : QString();
    // Clearing the tree and setting the current row would otherwise run takeSelectedRow and
    // overwrite a path being typed. The block ends with the function.
    const QSignalBlocker quiet(lisDevices);
    lisDevices->clear();
    for (const SerialPortEntry &entry : m_devices.ports()) {
        auto *item = new QTreeWidgetItem(lisDevices);
        item->setText(PortColumn, entry.systemLocation);
        // The column shows just the last part of the path; the tip set below gives it whole.
        item->setText(StableNameColumn, QFileInfo(entry.stableName).fileName());
        item->setText(DescriptionColumn, entry.description);
        item->setText(MakerColumn, entry.manufacturer);
        item->setText(IdsColumn, entry.vidPid());
        item->setText(SerialColumn, entry.serialNumber);
        item->setText(StateColumn, stateOf(entry, m_portMap));
        // This name, not the visible system location, is what takeSelectedRow puts into the field.
        item->setData(PortColumn, Qt::UserRole, entry.name());
        const QString tip = entry.stableName.isEmpty() ? entry.systemLocation
                                                       : entry.stableName + QStringLiteral("\n-> ") + entry.systemLocation;
        for (int column = 0; column < ColumnCount; ++column)
            item->setToolTip(column, tip);
        // If the selected port has gone, no row matches and the selection is lost, but the path
        // field keeps its text.
        if (entry.systemLocation == selected)
            lisDevices->setCurrentItem(item);
    }
    const bool none = lisDevices->topLevelItemCount() == 0;
    labNoDevices->setVisible(none);
}

// Replaces whatever was typed. Setting the text also updates the Open button through textChanged;
// with no current row the field stays as it is.
void DeviceChooser::takeSelectedRow()
{
    if (const QTreeWidgetItem *item = lisDevices->currentItem())
        txtDevice->setText(item->data(PortColumn, Qt::UserRole).toString());
}

void DeviceChooser::updateOpenButton()
{
    buttons->button(QDialogButtonBox::Open)->setEnabled(!device().isEmpty());
}
