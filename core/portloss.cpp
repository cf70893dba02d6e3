/*
 * description() only puts its prefix before deviceAndCause(), so both always agree.
 */
#include "core/portloss.h"

QString PortLoss::description() const
{
    return QStringLiteral("Lost ") + deviceAndCause();
}

QString PortLoss::deviceAndCause() const
{
    return device + QStringLiteral(": ") + cause;
}
