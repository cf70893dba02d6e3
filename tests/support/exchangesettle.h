#pragma once

// Waits for what an exchange should bring, in proportion to the exchange: it
// ends as soon as the condition holds, or once the exchange is over without
// it (the engine idle and the line without an event for quietMs). A failing
// check thus costs about what a passing one does, instead of the whole bound,
// which only guards against an exchange that never ends. Compare after it, so
// that a miss shows what came instead:
//
//   ExchangeSettle settle(engine);
//   ...
//   settle.waitFor([&] { return message() == expected; });
//   QCOMPARE(message(), expected);

#include "core/lineevent.h"
#include "core/protocolsettings.h"
#include "engine/engine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <functional>

class ExchangeSettle {
public:
    // Long enough that nothing more of an exchange can come: the longest
    // answer wait and the quiet that ends a block, with room for a loaded machine.
    static constexpr int QuietMs = 2 * (1000 + DefaultCharWait);
    // Only against an exchange that never ends: a command's every attempt and
    // its data road, twice over.
    static constexpr int BoundMs = 2 * (DefaultRetryMax + 2) * 3 * (1000 + DefaultCharWait);

    explicit ExchangeSettle(const Engine &engine) : m_engine(engine)
    {
        m_sinceEvent.start();
        m_connection = QObject::connect(&engine, &Engine::lineEvent, [this](const LineEvent &) { m_sinceEvent.start(); });
    }
    ~ExchangeSettle() { QObject::disconnect(m_connection); }
    ExchangeSettle(const ExchangeSettle &) = delete;
    ExchangeSettle &operator=(const ExchangeSettle &) = delete;

    // True when the condition came to hold.
    bool waitFor(const std::function<bool()> &condition, int quietMs = QuietMs, int boundMs = BoundMs)
    {
        const QDeadlineTimer bound(boundMs);
        for (;;) {
            if (condition())
                return true;
            if (bound.hasExpired() || (!m_engine.isBusy() && m_sinceEvent.elapsed() >= quietMs))
                return condition();
            QTest::qWait(10);
        }
    }

private:
    const Engine &m_engine;
    QElapsedTimer m_sinceEvent;
    QMetaObject::Connection m_connection;
};
