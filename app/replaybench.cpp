/*
 * Puts a recorded trace behind Comm 1 and reports how its playback goes. A load first builds and
 * starts the new unit in a local pointer; only once it runs are the members replaced, the port map
 * changed and loaded emitted, in that order. A failed load therefore leaves the earlier replay and
 * the map as they were.
 */
#include "app/replaybench.h"

#include "app/simulatormenu.h"
#include "core/messageboxes.h"
#include "link/portmapholder.h"

#include <QFileInfo>

ReplayBench::ReplayBench(PortMapHolder &ports, QObject *parent) : QObject(parent), m_ports(ports) {}

bool ReplayBench::load(const QString &tracePath, QString *error)
{
    ReplaySetup setup;
    if (!ReplaySetup::fromTrace(tracePath, QByteArray(), &setup, error))
        return false;
    auto unit = std::make_unique<ReplayUnit>(TraceFileSource::opener(tracePath), setup.line, setup.options);
    if (!unit->start(error))
        return false;
    m_unit = std::move(unit); // the replay before it ends here
    m_trace = tracePath;
    m_settingsNote = setup.settingsNote;
    // The whole map is fetched, changed in one entry and set back, so the other Comm entries keep
    // their devices.
    PortMap map = m_ports.portMap();
    map.setDevice(1, m_unit->devicePath());
    m_ports.setPortMap(map);
    emit loaded(m_unit->devicePath(), tracePath);
    return true;
}

QString ReplayBench::devicePath() const
{
    return m_unit ? m_unit->devicePath() : QString();
}

QString ReplayBench::status() const
{
    if (!m_unit)
        return QStringLiteral("no trace replayed");
    QString text = QStringLiteral("replaying %1").arg(QFileInfo(m_trace).fileName());
    // A divergence outranks the end: a replay that has diverged is not reported as played to its
    // end.
    if (const std::optional<ReplayDivergence> divergence = m_unit->divergence())
        text += QStringLiteral(": ") + divergence->describe();
    else if (m_unit->playedToEnd())
        text += QStringLiteral(": played to its end");
    if (!m_settingsNote.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_settingsNote);
    return text;
}

void ReplayBench::attach(SimulatorMenu &menu, MessageBoxes &boxes)
{
    menu.setReplayStatus([this] { return status(); });
    // boxes is captured by reference and must outlive this connection.
    connect(&menu, &SimulatorMenu::replayRequested, this, [this, &boxes](const QString &trace) {
        QString error;
        if (!load(trace, &error))
            boxes.showFailure(error);
    });
}
