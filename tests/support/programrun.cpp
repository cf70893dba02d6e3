/*
 * Runs a program as a child process and collects what it prints. The waits for a text go through
 * waitFor, which alternates short blocking waits with event processing and tests a condition on
 * the bytes gathered so far. Those bytes are kept, so a text printed before a wait began still
 * satisfies it. Call start before any wait.
 */
#include "tests/support/programrun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>

namespace {

// How long one wait for output lasts before the events of the test's own
// objects get their turn.
constexpr int SliceMs = 20;

} // namespace

ProgramRun::ProgramRun(const QString &program, const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ProgramRun::start(int timeoutMs)
{
    m_process.start();
    return m_process.waitForStarted(timeoutMs);
}

bool ProgramRun::signal(int number)
{
    // The running check matters: processId is 0 once the program has ended, and kill with 0 would
    // signal the test's own process group.
    return isRunning() && ::kill(pid_t(m_process.processId()), number) == 0;
}

bool ProgramRun::write(const QByteArray &bytes)
{
    return m_process.write(bytes) == bytes.size();
}

void ProgramRun::gather()
{
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

bool ProgramRun::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    gather();
    while (!done()) {
        // Output may have arrived between the last gather and the program's end, so it is
        // collected and tested once more before giving up.
        if (!isRunning() || deadline.hasExpired()) {
            gather();
            return done();
        }
        // The wait is the time left, held between 1 and 20 ms: 7 ms left waits 7. Only standard
        // output cuts it short; error text is picked up after the slice.
        m_process.waitForReadyRead(int(qMin<qint64>(SliceMs, qMax<qint64>(1, deadline.remainingTime()))));
        gather();
        QCoreApplication::processEvents();
    }
    return true;
}

bool ProgramRun::waitForOutput(const std::function<bool(const QByteArray &)> &done, int timeoutMs)
{
    return waitFor([&] { return done(m_out); }, timeoutMs);
}

bool ProgramRun::waitForOutput(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] { return m_out.contains(text); }, timeoutMs);
}

bool ProgramRun::waitForError(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] { return m_err.contains(text); }, timeoutMs);
}

QByteArray ProgramRun::firstLine(int timeoutMs)
{
    if (!waitFor([&] { return m_out.contains('\n'); }, timeoutMs))
        return QByteArray();
    return m_out.left(m_out.indexOf('\n')).trimmed();
}

bool ProgramRun::waitForEnd(int timeoutMs)
{
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    gather();
    return ended;
}

ProgramResult ProgramRun::finish(int timeoutMs)
{
    ProgramResult result;
    if (!waitForEnd(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
        return result;
    }
    // A crash gives -1 but keeps the output gathered; the timeout path above returns neither
    // output nor code.
    result.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(m_out);
    result.err = QString::fromLocal8Bit(m_err);
    return result;
}

ProgramResult ProgramRun::run(const QString &program, const QStringList &arguments, int timeoutMs,
                              const QProcessEnvironment &environment)
{
    ProgramRun run(program, arguments);
    run.setEnvironment(environment);
    // The limit applies to the start and to the end separately, so 1000 ms can add up to about
    // 2000.
    if (!run.start(timeoutMs))
        return ProgramResult();
    return run.finish(timeoutMs);
}
