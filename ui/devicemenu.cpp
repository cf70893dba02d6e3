#include "ui/devicemenu.h"

#include "ui/devicechooser.h"
#include "link/devicememory.h"
#include "link/networkaddress.h"
#include "link/portmapholder.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>

namespace {

// A menu as wide as its longest entry: keep the device short.
constexpr int LongestCaption = 26;

// A long text keeps its start and its end.
QString shortened(const QString &text)
{
    if (text.size() <= LongestCaption)
        return text;
    const int half = (LongestCaption - 1) / 2;
    return text.left(half) + QChar(0x2026) + text.right(LongestCaption - 1 - half);
}

// A path as it is when short, else its last part (a by-id name says most at its end).
QString shortPath(const QString &path)
{
    return path.size() <= LongestCaption ? path : shortened(QFileInfo(path).fileName());
}

} // namespace

DeviceMenu::DeviceMenu(DeviceList &devices, PortMapHolder &portMapHolder, DeviceMemory *memory, QObject *parent)
    : QObject(parent),
      m_devices(devices),
      m_portMapHolder(portMapHolder),
      m_memory(memory),
      m_ask([this](QWidget *parentWidget, int port) { return askWithDialog(parentWidget, port); })
{
    connect(&m_devices, &DeviceList::changed, this, &DeviceMenu::showDevices);
}

void DeviceMenu::attach(QWidget *window, QMenu *portOpen, const QList<QAction *> &commEntries, OpenEntry openEntry)
{
    m_window = window;
    m_portOpen = portOpen;
    m_commEntries = commEntries;
    m_openEntry = std::move(openEntry);
    for (int index = 0; index < m_commEntries.size(); ++index)
        connect(m_commEntries[index], &QAction::triggered, this, [this, index] { m_lastPort = index + 1; });

    m_portOpen->setToolTipsVisible(true);
    // Beside Port Open, not under it: Port Open is disabled while a port is
    // open, and another device may be chosen then too.
    QMenu *comm = qobject_cast<QMenu *>(m_portOpen->parent());
    m_chooseEntry = new QAction(QStringLiteral("Choose &Device") + QChar(0x2026), comm ? static_cast<QObject *>(comm) : m_portOpen);
    m_chooseEntry->setObjectName(QStringLiteral("menChooseDevice"));
    m_chooseEntry->setStatusTip(QStringLiteral("Map a serial device of this system to a Comm entry and open it"));
    if (comm) {
        const QList<QAction *> entries = comm->actions();
        const qsizetype at = entries.indexOf(m_portOpen->menuAction());
        comm->insertAction(at >= 0 && at + 1 < entries.size() ? entries.at(at + 1) : nullptr, m_chooseEntry);
    } else {
        m_portOpen->addSeparator()->setObjectName(QStringLiteral("menDeviceSP"));
        m_portOpen->addAction(m_chooseEntry);
    }
    connect(m_chooseEntry, &QAction::triggered, this, &DeviceMenu::chooseDevice);
    // A device that is no listed port (a pty) is looked at again each time the menu opens.
    connect(m_portOpen, &QMenu::aboutToShow, this, &DeviceMenu::showDevices);
    showDevices();
}

void DeviceMenu::describeDevice(const QString &device, const QString &description)
{
    m_descriptions.insert(device, description);
    showDevices();
}

QString DeviceMenu::caption(int port) const
{
    const QString device = m_portMapHolder.portMap().device(port);
    if (m_descriptions.contains(device))
        return m_descriptions.value(device);
    if (const std::optional<SerialPortEntry> entry = m_devices.find(device)) {
        const QString name = QFileInfo(entry->systemLocation).fileName();
        return entry->description.isEmpty() ? name : shortened(name + QStringLiteral(" ") + entry->description);
    }
    // A network line is there when its server answers; only an open tells.
    if (m_devices.isPresent(device) || NetworkAddress::isNetworkName(device))
        return shortPath(device);
    return shortPath(device) + QStringLiteral(" (missing)");
}

QString DeviceMenu::details(int port) const
{
    const QString device = m_portMapHolder.portMap().device(port);
    QString text = QStringLiteral("Comm %1 opens %2").arg(port).arg(device);
    if (m_descriptions.contains(device))
        return text + QStringLiteral(": ") + m_descriptions.value(device);
    if (const std::optional<SerialPortEntry> entry = m_devices.find(device)) {
        QStringList about;
        if (entry->systemLocation != device)
            about << entry->systemLocation;
        for (const QString &fact : {entry->description, entry->manufacturer, entry->vidPid()})
            if (!fact.isEmpty())
                about << fact;
        if (!entry->serialNumber.isEmpty())
            about << QStringLiteral("serial number ") + entry->serialNumber;
        if (entry->busy)
            about << (entry->busyBy.isEmpty() ? QStringLiteral("busy") : QStringLiteral("busy: ") + entry->busyBy);
        return about.isEmpty() ? text : text + QStringLiteral(": ") + about.join(QStringLiteral(", "));
    }
    if (NetworkAddress::isNetworkName(device))
        return text + QStringLiteral(": a serial line on the network");
    if (m_devices.isPresent(device))
        return text;
    return text + QStringLiteral(": not present now");
}

bool DeviceMenu::choose(const DeviceChoice &choice)
{
    if (choice.port < 1 || choice.port > PortMap::PortCount || choice.device.isEmpty() || !m_openEntry)
        return false;
    const PortMap before = m_portMapHolder.portMap();
    PortMap chosen = before;
    chosen.setDevice(choice.port, choice.device);
    m_portMapHolder.setPortMap(chosen);
    m_lastPort = choice.port;
    const bool opened = m_openEntry(choice.port - 1);
    if (opened) {
        if (m_memory)
            m_memory->remember(choice.port, choice.device);
    } else {
        m_portMapHolder.setPortMap(before);
    }
    showDevices();
    return opened;
}

bool DeviceMenu::openEntry(int port)
{
    if (port < 1 || port > PortMap::PortCount || !m_openEntry)
        return false;
    m_lastPort = port;
    return m_openEntry(port - 1);
}

QString DeviceMenu::portDevice(int port) const
{
    return m_portMapHolder.portMap().device(port);
}

QMenu *DeviceMenu::commMenu() const
{
    if (!m_portOpen)
        return nullptr;
    QMenu *comm = qobject_cast<QMenu *>(m_portOpen->parent());
    return comm ? comm : m_portOpen;
}

void DeviceMenu::chooseDevice()
{
    m_devices.refresh();
    if (const std::optional<DeviceChoice> choice = m_ask(m_window, checkedPort()))
        choose(*choice);
}

void DeviceMenu::showDevices()
{
    for (int index = 0; index < m_commEntries.size(); ++index) {
        QAction *entry = m_commEntries[index];
        const int port = index + 1;
        // The caption begins "Comm N"; the device follows in the same phrase,
        // which is also the entry's name for a screen reader (a tab there
        // would be read out as part of the name).
        entry->setText(QStringLiteral("Comm %1, %2").arg(port).arg(caption(port)));
        entry->setToolTip(details(port));
        entry->setStatusTip(details(port));
    }
}

std::optional<DeviceChoice> DeviceMenu::askWithDialog(QWidget *parent, int port) const
{
    DeviceChooser dialog(m_devices, m_portMapHolder.portMap(), port, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return DeviceChoice{dialog.port(), dialog.device()};
}

int DeviceMenu::checkedPort() const
{
    for (int index = 0; index < m_commEntries.size(); ++index)
        if (m_commEntries[index]->isChecked())
            return index + 1;
    // Closed: the entry last used keeps its place.
    return m_lastPort;
}
