/*
 * Builds the port list by joining three sources: the ports QSerialPortInfo reports, the by-id
 * links, and the holders that the finder names. The links are looked up by canonical device path
 * and the holders by position, so one pass over the port infos fills the entries, which are then
 * sorted. ports() itself keeps nothing between calls.
 */
#include "link/systemportlister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>

SystemPortLister::SystemPortLister(const QString &byIdDir, const DeviceHolderFinder &finder)
    : m_byIdDir(byIdDir), m_finder(finder)
{
}

QList<SerialPortEntry> SystemPortLister::ports() const
{
    const QHash<QString, QString> stable = stableNames(m_byIdDir);
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    QStringList locations;
    for (const QSerialPortInfo &info : infos)
        locations << info.systemLocation();
    // The answer is read by index below, so locations must keep the order and length of infos.
    const QList<QList<DeviceHolder>> allHolders = m_finder.holders(locations);
    QList<SerialPortEntry> entries;
    for (qsizetype index = 0; index < infos.size(); ++index) {
        const QSerialPortInfo &info = infos[index];
        SerialPortEntry entry;
        entry.systemLocation = info.systemLocation();
        // The map's keys are canonical paths, so the location is resolved the same way first. A
        // port without a link gets the empty text.
        entry.stableName = stable.value(QFileInfo(entry.systemLocation).canonicalFilePath());
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        entry.serialNumber = info.serialNumber();
        entry.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
        const QList<DeviceHolder> &holders = allHolders[index];
        entry.busy = !holders.isEmpty();
        QStringList who;
        for (const DeviceHolder &holder : holders)
            who << QStringLiteral("%1 (pid %2)")
                       .arg(holder.program.isEmpty() ? QStringLiteral("a process") : holder.program)
                       .arg(holder.pid);
        entry.busyBy = who.join(QStringLiteral(", "));
        entries << entry;
    }
    // The order is that of text: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(entries.begin(), entries.end(), [](const SerialPortEntry &a, const SerialPortEntry &b) {
        return a.systemLocation < b.systemLocation;
    });
    return entries;
}

bool SystemPortLister::deviceExists(const QString &path) const
{
    struct stat status {};
    // stat follows links, so a by-id path counts if it leads to a character device; a dangling
    // link does not.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

QHash<QString, QString> SystemPortLister::stableNames(const QString &byIdDir)
{
    QHash<QString, QString> names;
    const QDir dir(byIdDir);
    // Name order makes the result repeatable: where two links lead to one device, the first by
    // name is kept.
    const QStringList links = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &link : links) {
        const QString path = dir.filePath(link);
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, path);
    }
    return names;
}
