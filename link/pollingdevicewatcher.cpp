/*
 * Compares the device names at each timer tick with the previous list and signals any difference.
 */
#include "link/pollingdevicewatcher.h"

#include <QDir>

// The first look is taken here, so devices already present raise no signal; m_look must stay
// declared before m_last.
PollingDeviceWatcher::PollingDeviceWatcher(int intervalMs, Look look, QObject *parent)
    : DeviceWatcher(parent), m_look(std::move(look)), m_last(m_look())
{
    connect(&m_timer, &QTimer::timeout, this, &PollingDeviceWatcher::lookAgain);
    m_timer.start(intervalMs);
}

QStringList PollingDeviceWatcher::deviceNodes()
{
    // Without QDir::System the listing would leave out device nodes.
    const QDir::Filters nodes = QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot;
    QStringList names = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("tty*"), QStringLiteral("rfcomm*")},
                                                               nodes, QDir::Name);
    names += QDir(QStringLiteral("/dev/serial/by-id")).entryList(nodes, QDir::Name);
    return names;
}

void PollingDeviceWatcher::lookAgain()
{
    QStringList now = m_look();
    if (now == m_last)
        return;
    m_last = std::move(now);
    emit devicesMayHaveChanged();
}
