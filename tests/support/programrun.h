#pragma once

// A built program run by a test as the operator runs it: started as a process
// of its own, its output gathered while the test waits for a text in it, and
// its exit code collected at the end. Every wait is bounded; a program that
// does not end in time is killed and its run counts as failed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// How a run ended. exitCode is -1 when the program did not start, crashed or
// was killed for taking too long (out and err are then empty).
struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class ProgramRun {
public:
    ProgramRun(const QString &program, const QStringList &arguments);
    // Kills the program if it is still running.
    ~ProgramRun();

    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Before start().
    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }

    bool start(int timeoutMs);
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    bool signal(int number);
    // Writes to its standard input.
    bool write(const QByteArray &bytes);
    // Its standard input ends.
    void closeInput() { m_process.closeWriteChannel(); }

    // Gathers what it prints until done(output so far) holds, it ends, or
    // timeoutMs passed; whether done held.
    bool waitForOutput(const std::function<bool(const QByteArray &)> &done, int timeoutMs);
    bool waitForOutput(const QByteArray &text, int timeoutMs);
    bool waitForError(const QByteArray &text, int timeoutMs);
    // The first line it printed, without its end; empty when none came in time.
    QByteArray firstLine(int timeoutMs);

    // Everything printed so far.
    QByteArray output() const { return m_out; }
    QByteArray errors() const { return m_err; }

    // Waits for the end (killing it after timeoutMs) and collects the result.
    ProgramResult finish(int timeoutMs);
    // The same with the exit status in full: false when it did not end in time.
    bool waitForEnd(int timeoutMs);
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }

    // Starts the program and waits for its end.
    static ProgramResult run(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

private:
    void gather();
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
