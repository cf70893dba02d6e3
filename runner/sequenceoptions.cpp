/*
 * Builds a simulated unit's name from its number: 3 gives "sim-3".
 */
#include "runner/sequenceoptions.h"

QString simulatedUnitName(int n)
{
    return QStringLiteral("sim-%1").arg(n);
}
