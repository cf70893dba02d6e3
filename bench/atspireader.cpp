/*
 * Runs a worker thread that acts as an accessibility client of its own process and times how long
 * the application takes to answer. Control passes from start() through connect() and learn() to
 * run(), which circles through the learned nodes until m_running goes false. The node list is
 * filled before the state turns to Reading and is only read after that, while samples, the press
 * name and the failure text pass between threads under m_lock. Bus calls go through ask(), which
 * blocks, so the application's thread must stay free to reply until the worker is done.
 */
#include "bench/atspireader.h"

#include "bench/processstats.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <chrono>
#include <unistd.h>

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// A reply that takes longer than this is no reply.
constexpr int CallTimeoutMs = 60000;
// A reader never walks everything: enough for the window's controls and menus.
constexpr int MaxNodes = 400;
// Depth 0 is the root's children. Nodes at depth 10 are still recorded but not descended into, so
// the list reaches eleven levels below the root at most.
constexpr int MaxDepth = 10;

// What a screen reader listens to (what Orca asks for, where it matters here).
const char *const readerEvents[] = {
    "object:text-changed:insert", "object:text-changed:delete", "object:text-caret-moved",
    "object:state-changed:",       "object:property-change:",    "object:children-changed:",
    "object:value-changed",        "object:text-selection-changed", "focus:", "window:",
};

// A QDBusConnection is a handle looked up by name, so this gives the connection that connect()
// opened, not a new one.
QDBusConnection readerBus(const QString &name)
{
    return QDBusConnection(name);
}

// Blocks the calling thread until a reply, an error or the timeout. A failure comes back as a
// message too, so callers test for ReplyMessage before they read the arguments.
QDBusMessage ask(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                 const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, CallTimeoutMs);
}

struct Reference {
    QString service;
    QString path;
};

// An array of (bus name, object path), the form of AT-SPI's references.
QList<Reference> references(const QDBusMessage &reply)
{
    QList<Reference> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    // The const matters: on a const QDBusArgument beginArray() and beginStructure() read, on a
    // non-const one they are the writing overloads. Each begin needs its matching end before the
    // next element can be read.
    const QDBusArgument array = reply.arguments().at(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        Reference reference;
        QDBusObjectPath path;
        array.beginStructure();
        array >> reference.service >> path;
        array.endStructure();
        reference.path = path.path();
        out.append(reference);
    }
    array.endArray();
    return out;
}

// Get wraps the value in a variant, which is unwrapped here. A failed call gives an invalid
// QVariant, which toString() and toInt() turn into an empty name or a count of 0.
QVariant property(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &name)
{
    const QDBusMessage reply = ask(bus, service, path, propertiesInterface, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

} // namespace

AtSpiReader::~AtSpiReader()
{
    // The worker uses the named connection, so it is joined before that connection is dropped.
    stop();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AtSpiReader::connect(QString *why)
{
    // Every question is answered by the application's thread.
    Q_ASSERT(!qApp || QThread::currentThread() != qApp->thread());
    // Accessibility traffic has a bus of its own; the session bus is asked only for its address.
    const QDBusMessage address = ask(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"),
                                     QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                                     QStringLiteral("GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
        *why = QStringLiteral("no accessibility bus on the session bus");
        return false;
    }
    m_connectionName = QStringLiteral("bench-flood-reader");
    const QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().at(0).toString(), m_connectionName);
    if (!bus.isConnected()) {
        *why = QStringLiteral("cannot connect to the accessibility bus: ") + bus.lastError().message();
        return false;
    }
    // The events are sent only to a bus where a reader asked for them, and
    // the bus hands them on only to a reader that listens.
    for (const char *event : readerEvents)
        ask(bus, registryService, QStringLiteral("/org/a11y/atspi/registry"), registryService,
            QStringLiteral("RegisterEvent"), {QString::fromLatin1(event)});
    ask(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("AddMatch"),
        {QStringLiteral("type='signal',interface='org.a11y.atspi.Event.Object'")});

    // This process among the applications on the bus.
    QString application;
    for (const Reference &app : references(ask(bus, registryService, rootPath, accessibleInterface,
                                               QStringLiteral("GetChildren")))) {
        // The bus daemon knows the process behind each bus name, so the match does not depend on
        // what the application calls itself.
        const QDBusMessage pid = ask(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"),
                                     QStringLiteral("GetConnectionUnixProcessID"), {app.service});
        if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty()
            && pid.arguments().at(0).toUInt() == uint(::getpid()))
            application = app.service;
    }
    if (application.isEmpty()) {
        *why = QStringLiteral("this process is not on the accessibility bus");
        return false;
    }
    learn(application, rootPath, 0);
    // run() takes the turn modulo the number of nodes, so an empty list has to fail here.
    if (m_nodes.isEmpty()) {
        *why = QStringLiteral("the application shows no tree on the bus");
        return false;
    }
    return true;
}

void AtSpiReader::learn(const QString &service, const QString &path, int depth)
{
    const QDBusConnection bus = readerBus(m_connectionName);
    for (const Reference &child : references(ask(bus, service, path, accessibleInterface, QStringLiteral("GetChildren")))) {
        // Checked before each child at every level, so once the list is full the whole recursion
        // unwinds.
        if (m_nodes.size() >= MaxNodes)
            return;
        Node node;
        node.service = child.service;
        node.path = child.path;
        node.name = property(bus, child.service, child.path, accessibleInterface, QStringLiteral("Name")).toString();
        const QDBusMessage interfaces = ask(bus, child.service, child.path, accessibleInterface,
                                            QStringLiteral("GetInterfaces"));
        // Without a valid answer both flags stay false: the node is still asked for role, state
        // and name, but its text is not read and it is not pressed.
        if (interfaces.type() == QDBusMessage::ReplyMessage && !interfaces.arguments().isEmpty()) {
            const QStringList names = interfaces.arguments().at(0).toStringList();
            node.text = names.contains(textInterface);
            node.action = names.contains(actionInterface);
        }
        // A node is added before its children, which puts the list in depth-first tree order.
        m_nodes.append(node);
        if (depth < MaxDepth)
            learn(child.service, child.path, depth + 1);
    }
}

int AtSpiReader::textNodeCount() const
{
    int count = 0;
    for (const Node &node : m_nodes)
        count += node.text ? 1 : 0;
    return count;
}

// Applies the same test as the press in run(), name and Action interface together, so once
// reading, true means that a request will find its node.
bool AtSpiReader::hasNode(const QString &name) const
{
    for (const Node &node : m_nodes)
        if (node.name == name && node.action)
            return true;
    return false;
}

void AtSpiReader::requestPress(const QString &name)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pressName = name;
    }
    // Set after the name, because a nonzero time is the signal that run() looks for; the other way
    // round it could press the previous name. A second request before the reader's next turn
    // replaces the first.
    m_pressRequestedNs = ProcessStats::monotonicNs();
}

void AtSpiReader::start()
{
    // A second call while running must not get past here: assigning to a std::thread that is still
    // joinable ends the program.
    if (m_running.exchange(true))
        return;
    m_thread = std::thread([this] {
        QString why;
        const bool connected = connect(&why);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_failure = connected ? QString() : why;
        }
        // Changed only after the reason is stored, so whoever sees Failed can already read
        // failure().
        m_state = connected ? State::Reading : State::Failed;
        if (connected)
            run();
        // No bus call follows this, so the pumping stop() can leave its loop and join without the
        // application's thread having to answer anything more.
        m_finished = true;
    });
}

QString AtSpiReader::failure() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failure;
}

void AtSpiReader::stop()
{
    // run() looks at the flag once a turn and connect() not at all, so the join may wait for the
    // rest of a turn or for the whole set-up.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

QList<AtSpiReader::Sample> AtSpiReader::samples() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_samples;
}

void AtSpiReader::run()
{
    const QDBusConnection bus = readerBus(m_connectionName);
    auto timed = [&](auto question) {
        const qint64 askedNs = ProcessStats::monotonicNs();
        question();
        const qint64 latencyNs = ProcessStats::monotonicNs() - askedNs;
        // Locked only once the latency is fixed, so waiting for the lock is not counted and
        // samples() is not held up by a slow question. A question that times out is recorded as
        // well, at about 60000 ms.
        std::lock_guard<std::mutex> hold(m_lock);
        m_samples.append({askedNs, latencyNs});
    };
    // A reader's pace: a question, a short pause for speech, the next.
    const auto pause = std::chrono::milliseconds(20);
    for (int turn = 0; m_running; ++turn) {
        // Reads and clears in one step, so a request is served once. If no node matches, it is
        // dropped and the latency keeps its value.
        const qint64 pressNs = m_pressRequestedNs.exchange(0);
        if (pressNs != 0) {
            QString name;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                name = m_pressName;
            }
            for (const Node &node : m_nodes) {
                if (node.name != name || !node.action)
                    continue;
                ask(bus, node.service, node.path, actionInterface, QStringLiteral("DoAction"), {0});
                // Counts from the request, not from the call, so the wait for the reader's turn is
                // included: 45,000,000 ns between request and answer gives 45 ms.
                m_pressLatencyMs = double(ProcessStats::monotonicNs() - pressNs) / 1e6;
                break;
            }
        }
        // Goes round the list: with 3 nodes, turns 0 to 4 read nodes 0, 1, 2, 0, 1.
        const Node &node = m_nodes.at(turn % m_nodes.size());
        timed([&] { ask(bus, node.service, node.path, accessibleInterface, QStringLiteral("GetRole")); });
        std::this_thread::sleep_for(pause);
        timed([&] { ask(bus, node.service, node.path, accessibleInterface, QStringLiteral("GetState")); });
        std::this_thread::sleep_for(pause);
        timed([&] { property(bus, node.service, node.path, accessibleInterface, QStringLiteral("Name")); });
        std::this_thread::sleep_for(pause);
        if (node.text) {
            int count = 0;
            timed([&] {
                count = property(bus, node.service, node.path, textInterface, QStringLiteral("CharacterCount")).toInt();
            });
            std::this_thread::sleep_for(pause);
            // The end of the text, where a reader following the monitor stands.
            timed([&] {
                // A count of 200 asks for 120 to 200, a count of 30 for 0 to 30; qMax keeps the
                // start from going negative.
                ask(bus, node.service, node.path, textInterface, QStringLiteral("GetText"), {qMax(0, count - 80), count});
            });
            std::this_thread::sleep_for(pause);
        }
    }
}
