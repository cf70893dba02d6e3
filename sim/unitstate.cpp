/*
 * Guards the card model and the line settings with one mutex, so that several threads can use
 * them. Card moves made by hand are noted in cardChanges and handed over by takeCardChanges(),
 * together with the end of a holding time. The mutex is not recursive, so a method that holds it
 * must not call another one that locks.
 */
#include "sim/unitstate.h"

UnitState::UnitState(const UnitConfig &config)
    : model(config.tracks, config.password, config.cardInside),
      currentFraming{config.bccMode, config.crAnswers},
      delayMs(config.reactionDelayMs)
{
}

UnitAnswer UnitState::execute(const QByteArray &command, qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    return model.execute(command, nowMs);
}

bool UnitState::handleCard(CardAction action, QString *reason)
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool changed = action == CardAction::Insert ? model.insertCard(reason) : model.removeCard(reason);
    if (!changed)
        return false;
    // When the list is full only the announcement is lost; the card has moved and the result is
    // still true.
    if (cardChanges.size() < AnnouncementLimit)
        cardChanges.append(model.holdingEventData());
    return true;
}

QList<QByteArray> UnitState::takeCardChanges(qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Ticking before the swap lets the end of a holding time go out in this same call, after the
    // earlier changes.
    if (model.tick(nowMs))
        cardChanges.append(model.holdingEventData());
    QList<QByteArray> changes;
    changes.swap(cardChanges);
    return changes;
}

qint64 UnitState::holdDeadlineMs() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return model.holdDeadlineMs();
}

UnitFraming UnitState::framing() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return currentFraming;
}

void UnitState::setBccMode(quint8 mode)
{
    if (mode != 1 && mode != 2)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    currentFraming.bccMode = mode;
}

void UnitState::setCrAnswers(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    currentFraming.crAnswers = on;
}

int UnitState::reactionDelayMs() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return delayMs;
}

void UnitState::setReactionDelay(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Values outside the range are pulled to its ends: -5 becomes 0 and 70000 becomes 60000.
    delayMs = qBound(0, ms, 60000);
}

QString UnitState::describeFraming() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return QStringLiteral("BCC mode %1%2, reaction delay %3 ms")
        .arg(currentFraming.bccMode)
        .arg(currentFraming.crAnswers ? QStringLiteral(", CR answers") : QString())
        .arg(delayMs);
}

QString UnitState::describeModel() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return model.describe();
}
