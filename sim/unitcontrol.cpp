/*
 * Turns one control line into calls on the simulated unit and gives back a Reply with the outcome
 * in words. execute() splits the line into a word and the rest, tries the known words in turn, and
 * checks the arguments it was given before it touches the unit. Replies are built by done() or
 * failure(). Nothing is kept between lines but the reference to the unit, which has to outlive
 * this object.
 */
#include "sim/unitcontrol.h"

#include "sim/faultscript.h"
#include "sim/simulatedunit.h"
#include "sim/unittranscript.h"

namespace {

UnitControl::Reply failure(const QString &text)
{
    UnitControl::Reply reply;
    reply.ok = false;
    reply.text = text;
    return reply;
}

UnitControl::Reply done(const QString &text = QString())
{
    UnitControl::Reply reply;
    reply.text = text;
    return reply;
}

} // namespace

UnitControl::UnitControl(SimulatedUnit &unit) : unit(unit) {}

UnitControl::Reply UnitControl::execute(const QByteArray &line)
{
    // simplified() trims the ends and turns each run of white space into one blank, so the first
    // blank parts word and rest, and an indented "#" still counts. "  Delay   50 " gives "delay"
    // and "50".
    const QByteArray text = line.simplified();
    if (text.isEmpty() || text.startsWith('#'))
        return done();
    const qsizetype blank = text.indexOf(' ');
    const QByteArray word = (blank < 0 ? text : text.left(blank)).toLower();
    // The rest keeps its case, so the fault and cr branches lower it themselves.
    const QByteArray rest = blank < 0 ? QByteArray() : text.mid(blank + 1);
    // An empty result means that the line is in order; otherwise it is the failure text, so
    // "status now" gives "status takes no arguments".
    auto noArguments = [&rest, &word]() {
        return rest.isEmpty() ? QString()
                              : QStringLiteral("%1 takes no arguments").arg(QString::fromLatin1(word));
    };

    if (word == "insert" || word == "remove") {
        if (!noArguments().isEmpty())
            return failure(noArguments());
        QString reason;
        const bool ok = word == "insert" ? unit.insertCard(&reason) : unit.removeCard(&reason);
        return ok ? done(word == "insert" ? QStringLiteral("card inserted") : QStringLiteral("card removed"))
                  : failure(reason);
    }
    if (word == "fault") {
        if (rest.toLower() == "clear") {
            unit.clearFaults();
            return done(QStringLiteral("faults cleared"));
        }
        Fault fault;
        QString reason;
        // armFault() runs only when the text parsed, and both write to the same reason, so the
        // failure shows the step that refused.
        if (!FaultScript::parse(rest, &fault, &reason) || !unit.armFault(fault, &reason))
            return failure(reason);
        return done(QStringLiteral("armed: %1").arg(FaultScript::describe(fault)));
    }
    if (word == "status") {
        if (!noArguments().isEmpty())
            return failure(noArguments());
        return done(unit.status());
    }
    if (word == "hangup") {
        if (!noArguments().isEmpty())
            return failure(noArguments());
        unit.hangUp();
        return done(QStringLiteral("line closed"));
    }
    if (word == "reconnect") {
        if (!noArguments().isEmpty())
            return failure(noArguments());
        QString error;
        if (!unit.reconnect(&error))
            return failure(error);
        return done(QStringLiteral("line open on %1").arg(unit.devicePath()));
    }
    if (word == "bcc") {
        // Only these two exact texts pass, so rest.toInt() below needs no check of its own.
        if (rest != "1" && rest != "2")
            return failure(QStringLiteral("bcc takes 1 or 2"));
        unit.setBccMode(quint8(rest.toInt()));
        return done(QStringLiteral("BCC mode %1").arg(QString::fromLatin1(rest)));
    }
    if (word == "cr") {
        const QByteArray value = rest.toLower();
        if (value != "on" && value != "off")
            return failure(QStringLiteral("cr takes on or off"));
        unit.setCrAnswers(value == "on");
        return done(QStringLiteral("CR answers %1").arg(QString::fromLatin1(value)));
    }
    if (word == "delay") {
        bool ok = false;
        const int ms = rest.toInt(&ok);
        // toInt() accepts a leading plus sign, so "+5" needs a test of its own; an empty rest
        // leaves ok false. Both ends belong to the range: 60000 passes, 60001 does not.
        if (!ok || ms < 0 || ms > 60000 || rest.startsWith('+'))
            return failure(QStringLiteral("delay takes milliseconds, 0 to 60000"));
        unit.setReactionDelay(ms);
        return done(QStringLiteral("reaction delay %1 ms").arg(ms));
    }
    if (word == "transcript") {
        if (!noArguments().isEmpty())
            return failure(noArguments());
        return done(UnitTranscript::format(unit.transcript()).trimmed());
    }
    if (word == "help") {
        return done(help());
    }
    if (word == "quit") {
        // The flag asks the caller to end; nothing is stopped here.
        Reply reply = done();
        reply.quit = true;
        return reply;
    }
    return failure(QStringLiteral("unknown control \"%1\" (help lists them)").arg(QString::fromLatin1(word)));
}

QString UnitControl::help()
{
    // This list is separate from the branches of execute(), so a new control needs a line here
    // too.
    return QStringLiteral(
        "insert                 a card goes in (the unit announces it)\n"
        "remove                 the card is taken away (the unit announces it)\n"
        "fault <place> <kind> [<count>] [gap <ms>]\n"
        "                       arms a fault; place: enq frame eot data;\n"
        "                       kind: noanswer nak can dle badbcc split lowerhex nocr garbage hangup\n"
        "fault clear            disarms every fault\n"
        "status                 the unit's state\n"
        "hangup                 the line closes, as when a cable is pulled\n"
        "reconnect              the line opens again on the same path\n"
        "bcc 1|2                the unit's BCC mode\n"
        "cr on|off              answers with the CR forms\n"
        "delay <ms>             the reaction delay\n"
        "transcript             every block so far\n"
        "quit                   ends the program");
}
