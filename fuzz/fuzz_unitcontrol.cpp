// cardunit-sim's control lines and --fault scripts on any text: every line
// is done, or refused with its reason; never a crash or undefined behaviour.
// A fault script reads as the faults it names, each of which reads back the
// same from its own words, and the unit arms it or says why not.
//
// Input: a fault script up to the first NUL, then control lines.

#include "fuzz/fuzzcheck.h"
#include "sim/faultscript.h"
#include "sim/simulatedunit.h"
#include "sim/unitcontrol.h"

#include <QByteArray>
#include <QList>

namespace {

bool sameFault(const Fault &a, const Fault &b)
{
    return a.kind == b.kind && a.place == b.place && a.count == b.count && a.gapMs == b.gapMs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray script = nul < 0 ? input : input.left(nul);
    const QByteArray lines = nul < 0 ? QByteArray() : input.mid(nul + 1);

    // A unit that is not running: the lines change its model, faults and
    // framing, and those that need the line say so.
    SimulatedUnit unit;
    QList<Fault> faults;
    QString reason;
    if (FaultScript::parseList(script, &faults, &reason)) {
        for (const Fault &fault : faults) {
            Fault again;
            QString error;
            FUZZ_CHECK(FaultScript::parse(FaultScript::describe(fault).toLatin1(), &again, &error));
            FUZZ_CHECK(sameFault(fault, again));
            if (!unit.armFault(fault, &error))
                FUZZ_CHECK(!error.isEmpty());
        }
    } else {
        FUZZ_CHECK(!reason.isEmpty());
    }

    UnitControl control(unit);
    for (const QByteArray &line : lines.split('\n')) {
        const UnitControl::Reply reply = control.execute(line);
        if (!reply.ok)
            FUZZ_CHECK(!reply.text.isEmpty());
        if (reply.quit)
            break;
    }
    return 0;
}
