#pragma once

// Follows one step of a run through the engine's line events: the command
// transaction and, where the unit answered ACK ENQ, the road of the data it
// announced (the data frame, its check, the unit's EOT and the engine's answer
// to it). The step is over when that road has ended, or has failed. It reads
// the typed result that comes with each verdict, never the message line.

#include "core/lineevent.h"
#include "runner/outcomekind.h"
#include "core/protocolsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

class StepWatch {
public:
    enum class Stage {
        Command,      // SendProcess runs
        AwaitingData, // the unit announced data: its frame and the check of it
        AwaitingEot,  // the frame passed: the unit's EOT and the ACK to it
        Done,
    };

    explicit StepWatch(const FramingSettings &framing) : m_framing(framing) {}

    void begin();
    // Every event of the engine while the step runs.
    void onEvent(const LineEvent &event);
    // SendProcess returned; its result came with its verdict.
    void commandEnded();
    // ResponseWait passed on the road of the announced data without a block.
    void timedOut(int waitedMs);
    // The device went away.
    void lost(const QString &description);

    Stage stage() const { return m_stage; }
    bool done() const { return m_stage == Stage::Done; }
    OutcomeKind outcome() const { return m_outcome; }
    // What the runner saw beyond the engine's message line ("no EOT within 1000 ms").
    QString note() const { return m_note; }
    // The message line of the step's last verdict.
    QString messageLine() const { return m_messageLine; }
    // The data frame that passed its check, or empty.
    QByteArray dataFrame() const { return m_dataFrame; }
    // ... taken apart, as the engine's result gave it.
    const ParsedFrame &frame() const { return m_frame; }
    // The engine's clock at the latest event; the road's waits count from it.
    qint64 lastEventMs() const { return m_lastEventMs; }
    const QList<LineEvent> &events() const { return m_events; }

private:
    void finish(OutcomeKind outcome, const QString &note = QString());
    // A step of the receive handler, outside the command transaction.
    void onUnitStep(const ExchangeResult &result);

    FramingSettings m_framing;
    Stage m_stage = Stage::Done;
    OutcomeKind m_outcome = OutcomeKind::Ok;
    QString m_note;
    QString m_messageLine;
    QByteArray m_dataFrame;
    ParsedFrame m_frame;
    ExchangeResult m_command;   // the command transaction's result
    bool m_commandFinished = false;
    bool m_announced = false;   // the engine took up announced data with ACK
    qint64 m_lastEventMs = 0;
    QList<LineEvent> m_events;
};
