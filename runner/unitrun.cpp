/*
 * Runs one UnitSession from construction to destruction on a thread made in start(). The session
 * is a local of runOnThread(), and m_session holds its address only while it exists, under
 * m_sessionMutex, which is how cancel() reaches it from another thread.
 */
#include "runner/unitrun.h"

#include "runner/unitsession.h"

#include <QMutexLocker>
#include <QThread>

UnitRun::UnitRun(int index, const UnitTarget &target, const QList<SequenceNode> &steps, TraceWriter *trace,
                 QObject *parent)
    : QObject(parent), m_index(index), m_target(target), m_steps(steps), m_trace(trace)
{
}

UnitRun::~UnitRun()
{
    if (!m_thread)
        return;
    cancel();
    m_thread->wait();
    delete m_thread;
}

void UnitRun::start()
{
    m_thread = QThread::create([this] { runOnThread(); });
    m_thread->setObjectName(m_target.name);
    // Delivered by the event loop of the thread this object lives on, so isFinished() turns true
    // there some time after runOnThread() has returned.
    connect(m_thread, &QThread::finished, this, [this] {
        m_finished = true;
        emit finished(m_index);
    });
    m_thread->start();
}

void UnitRun::cancel()
{
    // Set before the lookup: a cancel that comes before m_session is published finds nothing to
    // interrupt, but run() then reads the flag and opens no port.
    m_cancelled = true;
    QMutexLocker lock(&m_sessionMutex);
    if (m_session) {
        UnitSession *session = m_session;
        // Runs on the unit's thread, inside whatever wait it is in; dropped
        // when the session is gone first.
        QMetaObject::invokeMethod(session, [session] { session->interrupt(); }, Qt::QueuedConnection);
    }
}

bool UnitRun::isFinished() const
{
    return m_finished;
}

void UnitRun::runOnThread()
{
    UnitSessionHooks hooks;
    // Emitted on the unit's thread; the receivers live where the run started.
    hooks.stepStarted = [this](qint64 ordinal, const QString &title) { emit stepStarted(m_index, ordinal, title); };
    hooks.stepFinished = [this](const StepProgress &progress) { emit stepFinished(progress); };
    hooks.lineEvent = m_observer;

    UnitSession session(m_index, m_target, m_steps, m_record, m_cancelled, m_trace, hooks);
    {
        QMutexLocker lock(&m_sessionMutex);
        m_session = &session;
    }
    session.run();
    // Locals go in reverse order: the pointer is cleared and the lock released before the session
    // is destroyed, so cancel() cannot post to a dead one.
    QMutexLocker lock(&m_sessionMutex);
    m_session = nullptr;
}
