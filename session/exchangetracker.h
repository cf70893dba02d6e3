#pragma once

// Follows one command's exchange through the engine's line events: the
// command transaction and, where the unit answered ACK ENQ, the road of the
// data it announced, until that road has ended or failed. It reads the typed
// result that comes with each verdict, never the message line. The port
// session holds one and publishes what it completes; the engine has no
// timer of its own on the road, so whoever waits for it says when its wait
// ran out.

#include "core/completedexchange.h"
#include "core/lineevent.h"

#include <QString>

class ExchangeTracker {
public:
    enum class Stage {
        Idle,         // nothing followed: no command, or its exchange is complete
        Command,      // SendProcess runs
        AwaitingData, // the unit announced data: its frame and the check of it
        AwaitingEot,  // the frame passed: the unit's EOT and the ACK to it
    };

    // A command transaction is about to run.
    void begin();
    // Every event of the engine. Each of these is true when it completed the exchange.
    bool onEvent(const LineEvent &event);
    // SendProcess returned; its result came with its verdict.
    bool commandEnded();
    // ResponseWait passed on the road of the announced data without a block.
    bool roadTimedOut(int waitedMs);
    // The device went away.
    bool lost(const QString &description);

    Stage stage() const { return m_stage; }
    bool inProgress() const { return m_stage != Stage::Idle; }
    // The latest exchange, complete once inProgress() has turned false.
    const CompletedExchange &exchange() const { return m_exchange; }

private:
    bool finish(OutcomeKind outcome, const QString &note = QString());
    // A step of the receive handler, outside the command transaction.
    bool onUnitStep(const ExchangeResult &result);

    Stage m_stage = Stage::Idle;
    CompletedExchange m_exchange;
    bool m_commandFinished = false;
};
