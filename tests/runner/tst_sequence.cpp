// Reading test sequences: good files give the steps in the order they run,
// with their commands, parameters, write data, expectations and faults; every
// bad file is refused with the file, line and column of the mistake.

#include "runner/sequenceparser.h"
#include "runner/stepcursor.h"

#include "tests/support/waitfor.h"

#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using PortList = QList<QPair<QString, QString>>;

SequenceOptions optionsFor(int simulate, const PortList &ports = {})
{
    SequenceOptions options;
    options.simulate = simulate;
    options.ports = ports;
    return options;
}

// A step in words: title, the command text as it goes out, what is expected,
// and the step's pause, on-fail and faults where they are not the defaults.
QString describe(const QString &title, const SequenceStep &step)
{
    // The text comes from the command's entry, not from the file, so a step written as EEPROM Read
    // is described as "EEPROM Read (address)".
    QString text = title + u" | "_s + QString::fromLatin1(step.entry->text);
    if (!step.parameter.isEmpty())
        text += u" param="_s + QString::fromLatin1(step.parameter);
    // Empty tracks stay visible through the separator: the example's three tracks, the last one
    // empty, end in a slash, while a single track x gives just tracks=x.
    if (!step.tracks.isEmpty()) {
        QStringList tracks;
        for (const QByteArray &track : step.tracks)
            tracks << QString::fromLatin1(track);
        text += u" tracks="_s + tracks.join(u'/');
    }
    text += u" | "_s + outcomeName(step.expect.outcome);
    if (!step.expect.response.isEmpty())
        text += u' ' + QString::fromLatin1(step.expect.response);
    if (!step.expect.dataPattern.isEmpty())
        text += u" data~"_s + step.expect.dataPattern;
    // The expected rows name field 1 ahead of field 2, so they rely on the patterns being walked
    // in the order of their field numbers.
    for (auto it = step.expect.fieldPatterns.constBegin(); it != step.expect.fieldPatterns.constEnd(); ++it)
        text += u" field%1~%2"_s.arg(it.key()).arg(it.value());
    if (step.expect.verifyWritten)
        text += u" verify"_s;
    if (step.pauseMs)
        text += u" | pause %1"_s.arg(step.pauseMs);
    if (step.refused.isSet())
        text += u" | refused %1~%2"_s.arg(QString::fromLatin1(step.refused.response), step.refused.dataPattern);
    // Stopping is the default and goes unsaid. The word appears when the step, its group or the
    // file asked to continue.
    if (!step.stopOnFail)
        text += u" | continue"_s;
    // Both lists are indexed by the enum's number, so their order must follow the enumerators. A
    // number past the end gives an empty word from value(), not a crash, and the row then fails on
    // the text.
    static const QStringList kinds = {u"no-answer"_s, u"nak"_s,   u"can"_s,     u"dle"_s,     u"bad-bcc"_s,
                                      u"split"_s,     u"lower-hex"_s, u"no-cr"_s, u"garbage"_s, u"hang-up"_s};
    static const QStringList places = {u"enq"_s, u"frame"_s, u"eot"_s, u"data"_s};
    // A fault without a unit strikes all the simulated ones. For example, split at enq with a gap
    // of 120ms for sim-2 reads "split at enq x1 gap 120 on sim-2".
    for (const StepFault &fault : step.faults)
        text += u" | %1 at %2 x%3 gap %4 on %5"_s.arg(kinds.value(int(fault.fault.kind)), places.value(int(fault.fault.place)))
                    .arg(fault.fault.count)
                    .arg(fault.fault.gapMs)
                    .arg(fault.unit.isEmpty() ? u"all"_s : fault.unit);
    return text;
}

// A unit in words: name, device, settings text and BCC mode.
QString describe(const SequenceUnit &unit)
{
    // The three strings are filled in together, then the number takes the marker that is left, %4.
    // A simulated unit has no device yet, which leaves two blanks in a row, as in "sim-1
    // 9600,e,7,1 bcc2".
    return u"%1 %2 %3 bcc%4"_s.arg(unit.name, unit.device, QString::fromLatin1(MakeSettings(unit.line)))
        .arg(unit.bccMode);
}

// goodFiles compares this text step by step and readsFile loads it from disk and counts four
// steps, so a step added here changes both.
const char issueExample[] = R"(line: 9600,e,7,1          # optional; the defaults otherwise
bcc: 1                    # 1 (one byte) or 2 (two hex digits and CR)
units:
  - name: bench-a
    device: /dev/serial/by-id/usb-port0
steps:
  - command: Reset
    expect: ok
  - command: Write
    data: ["%B1234^TEST?", ";1234=5678?", ""]
    expect: {response: DW}
  - command: Read
    expect: {response: DR, verify: written}
  - command: EEPROM Read
    parameter: "10"
    expect: {response: DE, data: "^10,"}
)";

const char oneUnit[] = "units:\n  - name: a\n    device: /dev/ttyA\n";

} // namespace

// Each test with a matching _data slot runs once per row of it. Most tests hand their text
// straight to parseSequence. The two about files go through loadSequence, which adds the reading
// and its refusals.
class TestSequence : public QObject {
    Q_OBJECT

private slots:
    void goodFiles_data();
    void goodFiles();
    void badFiles_data();
    void badFiles();
    void readsFile();
    void refusesWhatIsNoSequenceFile_data();
    void refusesWhatIsNoSequenceFile();
    void replayStandsBehindTheUnits_data();
    void replayStandsBehindTheUnits();
    void unitOptionChoosesUnits_data();
    void unitOptionChoosesUnits();
    void stepOptionChoosesSteps_data();
    void stepOptionChoosesSteps();
    void loopsAreNeverUnrolled();
};

void TestSequence::goodFiles_data()
{
    // The units and steps columns hold the words that the two describe functions make, so a change
    // in their wording has to be followed in these rows.
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<int>("simulate");
    QTest::addColumn<PortList>("ports");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("the example of the sequence format")
        << QByteArray(issueExample) << 0 << PortList{}
        << QStringList{u"bench-a /dev/serial/by-id/usb-port0 9600,e,7,1 bcc1"_s}
        << QStringList{u"1 Reset | Reset | ok"_s,
                       u"2 Write | Write (first/second/third) tracks=%B1234^TEST?/;1234=5678?/ | ok DW"_s,
                       u"3 Read | Read | ok DR verify"_s,
                       u"4 EEPROM Read | EEPROM Read (address) param=10 | ok DE data~^10,"_s};
    // No line, bcc or expect is given, so this row pins the defaults: 9600,e,7,1, BCC 1, and ok
    // with no response code checked.
    QTest::newRow("defaults: the tool's line settings, one-byte BCC, ok expected")
        << (QByteArray(oneUnit) + "steps:\n  - command: Status Check\n") << 0 << PortList{}
        << QStringList{u"a /dev/ttyA 9600,e,7,1 bcc1"_s} << QStringList{u"1 Status Check | Status Check | ok"_s};
    // A unit's own line and bcc win over those of the file. The line of unit b is quoted because
    // inside braces a comma would end the value, which it does not do at the top level.
    QTest::newRow("line and BCC for all units, one unit with its own")
        << QByteArray("line: 19200,n,8,2\nbcc: 2\nunits:\n  - {name: a, device: /dev/ttyA}\n"
                      "  - {name: b, device: /dev/ttyB, line: '1200,o,7,1', bcc: 1}\nsteps:\n  - command: Reset\n")
        << 0 << PortList{}
        << QStringList{u"a /dev/ttyA 19200,n,8,2 bcc2"_s, u"b /dev/ttyB 1200,o,7,1 bcc1"_s}
        << QStringList{u"1 Reset | Reset | ok"_s};
    // Unit a has no device in the file and gets one from the option. Unit b has one, and the
    // option wins over it.
    QTest::newRow("--port gives a device, or replaces one")
        << QByteArray("units:\n  - name: a\n  - name: b\n    device: /dev/ttyB\nsteps:\n  - command: Reset\n") << 0
        << PortList{{u"a"_s, u"/dev/ttyUSB0"_s}, {u"b"_s, u"/dev/ttyUSB1"_s}}
        << QStringList{u"a /dev/ttyUSB0 9600,e,7,1 bcc1"_s, u"b /dev/ttyUSB1 9600,e,7,1 bcc1"_s}
        << QStringList{u"1 Reset | Reset | ok"_s};
    // A group runs whole rounds, so the order is 2.1, 2.2, 2.1, 2.2 and not each step twice in a
    // row. The number is the place in the file, so the step after the group is 3 however many
    // rounds ran. The group's on-fail reaches its steps but not the step after it.
    QTest::newRow("repeats and groups unrolled in the order they run")
        << (QByteArray(oneUnit) + "steps:\n  - command: Reset\n    repeat: 2\n"
                                  "  - repeat: 2\n    on-fail: continue\n    steps:\n"
                                  "      - command: Write\n        data: [\"x\"]\n"
                                  "      - command: Read\n        expect: {verify: written}\n"
                                  "  - command: Eject Front\n")
        << 0 << PortList{} << QStringList{u"a /dev/ttyA 9600,e,7,1 bcc1"_s}
        << QStringList{u"1 Reset (1/2) | Reset | ok"_s,
                       u"1 Reset (2/2) | Reset | ok"_s,
                       u"2.1 Write (1/2) | Write (first/second/third) tracks=x | ok | continue"_s,
                       u"2.2 Read (1/2) | Read | ok verify | continue"_s,
                       u"2.1 Write (2/2) | Write (first/second/third) tracks=x | ok | continue"_s,
                       u"2.2 Read (2/2) | Read | ok verify | continue"_s,
                       u"3 Eject Front | Eject Front | ok"_s};
    // The file's unit a gives way to sim-1 and sim-2, which still take the file's bcc of 2. A
    // fault without a count strikes once and without a gap has 0, and the spelling badbcc is read
    // as bad-bcc.
    QTest::newRow("simulated units in place of the file's, faults armed")
        << (QByteArray(oneUnit) + "bcc: 2\nsteps:\n"
                                  "  - command: Reset\n    simulate: {fault: nak, at: frame, count: 3}\n"
                                  "    expect: nak-overflow\n"
                                  "  - command: Read\n    simulate:\n      - {fault: lower-hex, at: data}\n"
                                  "      - {fault: split, at: enq, gap: 120ms, unit: sim-2}\n"
                                  "  - command: Read\n    simulate: {fault: badbcc, at: data}\n")
        << 2 << PortList{} << QStringList{u"sim-1  9600,e,7,1 bcc2"_s, u"sim-2  9600,e,7,1 bcc2"_s}
        << QStringList{u"1 Reset | Reset | nak-overflow | nak at frame x3 gap 0 on all"_s,
                       u"2 Read | Read | ok | lower-hex at data x1 gap 0 on all | split at enq x1 gap 120 on sim-2"_s,
                       u"3 Read | Read | ok | bad-bcc at data x1 gap 0 on all"_s};
    // "refused: none" clears the rule of the file for that step. A rule given on a step replaces
    // the file's as a whole: the second step gives only data, and the DA of the file is not
    // carried over, hence "refused ~^E0[23]" with nothing before the tilde.
    QTest::newRow("a named group names its rounds; refusals for the file and per step")
        << (QByteArray(oneUnit) + "refused: {response: DA, data: \"^E\"}\nsteps:\n"
                                  "  - name: cycle\n    repeat: 2\n    steps:\n      - command: Reset\n"
                                  "        refused: none\n      - command: Status Check\n"
                                  "        refused: {data: \"^E0[23]\"}\n")
        << 0 << PortList{} << QStringList{u"a /dev/ttyA 9600,e,7,1 bcc1"_s}
        << QStringList{u"1.1 Reset (cycle 1/2) | Reset | ok"_s,
                       u"1.2 Status Check (cycle 1/2) | Status Check | ok | refused ~^E0[23]"_s,
                       u"1.1 Reset (cycle 2/2) | Reset | ok"_s,
                       u"1.2 Status Check (cycle 2/2) | Status Check | ok | refused ~^E0[23]"_s};
    // The parameter 00 must stay text, since as a number it would go out as 0. A pause of 1.5s
    // becomes 1500 and a bare 250 is taken as milliseconds. The second step's own on-fail of stop
    // wins over the file's continue.
    QTest::newRow("names, full entry texts, pauses, fields, the outcome as a key")
        << (QByteArray(oneUnit) + "on-fail: continue\nsteps:\n"
                                  "  - command: EEPROM Read (address)\n    name: first byte\n    parameter: 00\n"
                                  "    pause: 1.5s\n    expect: {outcome: ok, fields: {1: '^00', 2: 'FF'}}\n"
                                  "  - command: Holding Time and Pull in Inside\n    parameter: 2.5\n"
                                  "    pause: 250\n    on-fail: stop\n    expect: {outcome: no-response}\n")
        << 0 << PortList{} << QStringList{u"a /dev/ttyA 9600,e,7,1 bcc1"_s}
        << QStringList{u"1 first byte | EEPROM Read (address) param=00 | ok field1~^00 field2~FF | pause 1500 | continue"_s,
                       u"2 Holding Time and Pull in Inside | Holding Time and Pull in Inside (time) param=2.5 | "
                       "no-response | pause 250"_s};
}

void TestSequence::goodFiles()
{
    QFETCH(QByteArray, yaml);
    QFETCH(int, simulate);
    QFETCH(PortList, ports);

    Sequence sequence;
    SequenceError error;
    QVERIFY2(parseSequence(yaml, u"good.yaml"_s, optionsFor(simulate, ports), &sequence, &error),
             qPrintable(error.text()));
    QStringList units;
    // std::as_const keeps the range-for from detaching, and so copying, the shared Qt list.
    for (const SequenceUnit &unit : std::as_const(sequence.units))
        units << describe(unit);
    QTEST(units, "units");
    QStringList steps;
    // The parsed steps stay a tree with repeat counts. The cursor walks that tree in running
    // order, and the title it gives carries the round, which the step itself does not hold.
    for (StepCursor cursor(sequence.steps); !cursor.atEnd(); cursor.next())
        steps << describe(cursor.title(), cursor.step());
    QTEST(steps, "steps");
    // None of the rows names its sequence, so the name is the file's without its suffix: good.yaml
    // gives good.
    QCOMPARE(sequence.name, u"good"_s);
}

// Under --replay the recording is every unit's far end: the file's devices
// are never opened, and a file that names no units gets one.
void TestSequence::replayStandsBehindTheUnits_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("units");

    // The unit made up for the recording is called replay, has an empty device and takes the line
    // settings of the file.
    QTest::newRow("no units") << QByteArray("line: 19200,n,8,1\nsteps:\n  - command: Reset\n")
                              << QStringList{u"replay  19200,n,8,1 bcc1"_s};
    QTest::newRow("a unit without a device")
        << QByteArray("units:\n  - name: a\nsteps:\n  - command: Reset\n") << QStringList{u"a  9600,e,7,1 bcc1"_s};
    // In a run on real ports this same file is refused, as badFiles checks. Here both units are
    // kept, with the device as written.
    QTest::newRow("two units on one device")
        << QByteArray("units:\n  - {name: a, device: /dev/ttyA}\n  - {name: b, device: /dev/ttyA}\n"
                      "steps:\n  - command: Reset\n")
        << QStringList{u"a /dev/ttyA 9600,e,7,1 bcc1"_s, u"b /dev/ttyA 9600,e,7,1 bcc1"_s};
}

void TestSequence::replayStandsBehindTheUnits()
{
    QFETCH(QByteArray, yaml);

    SequenceOptions options;
    // With neither --simulate nor --port set, replay alone has to be enough to lift the need for
    // units and devices.
    options.replay = true;
    Sequence sequence;
    SequenceError error;
    QVERIFY2(parseSequence(yaml, u"replayed.yaml"_s, options, &sequence, &error), qPrintable(error.text()));
    QStringList units;
    for (const SequenceUnit &unit : std::as_const(sequence.units))
        units << describe(unit);
    QTEST(units, "units");

    // An empty list of units is still refused: there is nothing to replay to.
    QVERIFY(!parseSequence("units: []\nsteps:\n  - command: Reset\n", u"replayed.yaml"_s, options, &sequence, &error));
}

// --unit keeps the units it names, in the file's order, wherever they stand
// in it; the others need no device.
void TestSequence::unitOptionChoosesUnits_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("units");

    QTest::newRow("the first") << QStringList{u"a"_s} << QStringList{u"a /dev/ttyA"_s};
    QTest::newRow("the second alone") << QStringList{u"b"_s} << QStringList{u"b /dev/ttyB"_s};
    QTest::newRow("the last") << QStringList{u"c"_s} << QStringList{u"c /dev/ttyC"_s};
    // The option gives c before a, and the result is still a before c.
    QTest::newRow("the last and the first, in the file's order")
        << QStringList{u"c"_s, u"a"_s} << QStringList{u"a /dev/ttyA"_s, u"c /dev/ttyC"_s};
}

void TestSequence::unitOptionChoosesUnits()
{
    QFETCH(QStringList, chosen);

    SequenceOptions options;
    options.units = chosen;
    Sequence sequence;
    SequenceError error;
    // The unit left out has no device: choosing the others must not need one.
    QVERIFY2(parseSequence("units:\n  - {name: a, device: /dev/ttyA}\n  - {name: b, device: /dev/ttyB}\n"
                           "  - {name: c, device: /dev/ttyC}\n  - {name: d}\nsteps:\n  - command: Reset\n",
                           u"units.yaml"_s, options, &sequence, &error),
             qPrintable(error.text()));
    QStringList units;
    // Only name and device are compared, since the file gives no line settings that could differ
    // between the units.
    for (const SequenceUnit &unit : std::as_const(sequence.units))
        units << unit.name + u' ' + unit.device;
    QTEST(units, "units");
}

void TestSequence::stepOptionChoosesSteps_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("steps"); // as the cursor walks them; empty: refused

    // The steps that remain keep their numbers from the whole file: with 1 Reset and 2.1 Write
    // left out, the others are still 2.2 and 3, and the rounds of the group still count to 2.
    QTest::newRow("by name, in any case") << QStringList{u"read"_s}
                                          << QStringList{u"2.2 Read (1/2)"_s, u"2.2 Read (2/2)"_s, u"3 Read"_s};
    QTest::newRow("by place") << QStringList{u"2.1"_s} << QStringList{u"2.1 Write (1/2)"_s, u"2.1 Write (2/2)"_s};
    // "2.1 Write" does not contain the pattern, a 2 and a blank. It stays because its group
    // matches, and a chosen group keeps all that is in it.
    QTest::newRow("a group by its place keeps its steps")
        << QStringList{u"2 "_s} << QStringList{u"2.1 Write (1/2)"_s, u"2.2 Read (1/2)"_s, u"2.1 Write (2/2)"_s,
                                               u"2.2 Read (2/2)"_s};
    QTest::newRow("two patterns") << QStringList{u"Reset"_s, u"3 "_s} << QStringList{u"1 Reset"_s, u"3 Read"_s};
    QTest::newRow("no step matches") << QStringList{u"Eject"_s} << QStringList{};
}

void TestSequence::stepOptionChoosesSteps()
{
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, steps);
    SequenceOptions options;
    options.simulate = 1;
    options.stepPatterns = patterns;
    Sequence sequence;
    SequenceError error;
    const bool parsed = parseSequence("steps:\n  - command: Reset\n  - repeat: 2\n    steps:\n"
                                      "      - command: Write\n        data: [\"x\"]\n      - command: Read\n"
                                      "  - command: Read\n",
                                      u"steps.yaml"_s, options, &sequence, &error);
    // An empty list of expected titles stands for a refusal. The message below names Eject, so a
    // further row of that kind would need the same pattern or a column of its own.
    if (steps.isEmpty()) {
        QVERIFY(!parsed);
        QVERIFY2(error.text().startsWith(u"steps.yaml: --step Eject: no step of the sequence matches"_s),
                 qPrintable(error.text()));
        return;
    }
    QVERIFY2(parsed, qPrintable(error.text()));
    QStringList titles;
    // Walking with the cursor also shows that a group with some steps taken out still runs its
    // full number of rounds.
    for (StepCursor cursor(sequence.steps); !cursor.atEnd(); cursor.next())
        titles << cursor.title();
    QCOMPARE(titles, steps);
}

void TestSequence::badFiles_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<int>("simulate");
    QTest::addColumn<PortList>("ports");
    // Lines and columns count from 1. Zero for both means that the mistake has no place in the
    // text, as with a wrong --port option or a binary file.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");

    // A QByteArray, because two plain string literals cannot be joined with a plus.
    const QByteArray unit(oneUnit);
    // The two options stand last so that they can be left out: a row that gives neither is parsed
    // as a run on real ports, without --port.
    const auto row = [](const char *name, const QByteArray &yaml, int line, int column, const QString &message,
                        int simulate = 0, const PortList &ports = {}) {
        QTest::newRow(name) << yaml << simulate << ports << line << column << message;
    };

    row("YAML syntax error", unit + "steps:\n  - command: Write\n    data: [\"a\", \"b\"\n", 7, 1,
        u"end of sequence flow not found"_s);
    // With no text to point at, the position is the start of the file. The rows for a missing key
    // of the whole sequence, such as no steps at all, expect 1, 1 as well.
    row("empty file", QByteArray(), 1, 1, u"the file holds no sequence"_s);
    row("unknown key, nearest named", unit + "setps:\n  - command: Reset\n", 4, 1,
        u"unknown key \"setps\" in the sequence; did you mean \"steps\"?"_s);
    row("unknown key in a step", unit + "steps:\n  - command: Reset\n    expct: ok\n", 6, 5,
        u"unknown key \"expct\" in a step; did you mean \"expect\"?"_s);
    row("a key given twice", unit + "steps:\n  - command: Reset\n    command: Read\n", 6, 5,
        u"the key \"command\" is given twice"_s);
    // The error points at the value, not at its key: two blanks, the dash, a blank and "command: "
    // take 13 columns, so Raed starts in column 14. For an unknown or repeated key, as in the rows
    // above, it points at the key.
    row("unknown command, nearest named", unit + "steps:\n  - command: Raed\n", 5, 14,
        u"unknown command \"Raed\"; did you mean \"Read\"?"_s);
    row("a header line is no command", unit + "steps:\n  - command: \"--------Common Commands --------\"\n", 5, 14,
        u"unknown command \"--------Common Commands --------\""_s);
    row("write data for a command that takes none", unit + "steps:\n  - command: Reset\n    data: [\"x\"]\n", 6, 11,
        u"Reset takes no write data"_s);
    row("a parameter for a command that takes write data",
        unit + "steps:\n  - command: Write\n    parameter: x\n", 6, 16,
        u"Write takes write data (data: a list of tracks), not a parameter"_s);
    row("four tracks", unit + "steps:\n  - command: Write\n    data: [a, b, c, d]\n", 6, 11,
        u"data holds one to three tracks, not 4"_s);
    // The doubled backslashes leave \r\n for YAML to read, and its double quotes turn that into a
    // real line break. The column is that of the track, 12, not that of the list, 11.
    row("a track with a line break", unit + "steps:\n  - command: Write\n    data: [\"a\\r\\nb\"]\n", 6, 12,
        u"track 1 holds a line break or the field separator"_s);
    // The three bytes are the UTF-8 form of U+20AC. The message names the character by its code
    // point, so the parser has to decode it before it can refuse it.
    row("a character without an 8-bit code",
        unit + "steps:\n  - command: EEPROM Open\n    parameter: \"\xe2\x82\xac\"\n", 6, 16,
        u"the parameter holds the character U+20AC, which has no 8-bit code"_s);
    // This points at the whole map in column 15, as arming any fault is the mistake. The next rows
    // simulate units, so they get as far as the values inside the map.
    row("a fault without --simulate", unit + "steps:\n  - command: Reset\n    simulate: {fault: nak, at: frame}\n",
        6, 15, u"simulate arms a fault of a simulated unit: it needs --simulate N"_s);
    row("an unknown fault", unit + "steps:\n  - command: Reset\n    simulate: {fault: nack, at: frame}\n", 6, 23,
        u"unknown fault \"nack\"; did you mean \"nak\"?"_s, 1);
    // Column 36 is the value of "at", not the fault's name in column 23: the fault is known, and
    // the place is what does not suit it.
    row("a BCC fault away from the data frame",
        unit + "steps:\n  - command: Read\n    simulate: {fault: bad-bcc, at: enq}\n", 6, 36,
        u"the fault bad-bcc strikes only the data frame (at: data)"_s, 1);
    row("a two-digit BCC fault with bcc 1", unit + "steps:\n  - command: Read\n    simulate: {fault: no-cr, at: data}\n",
        6, 23, u"the fault no-cr needs bcc: 2"_s, 1);
    // Two units are simulated, so sim-3 is one past the last. The file's own unit a is not in the
    // message, because simulated units take its place.
    row("a fault on a unit that the run has not",
        unit + "steps:\n  - command: Read\n    simulate: {fault: nak, at: enq, unit: sim-3}\n", 6, 43,
        u"no simulated unit is named \"sim-3\" (this run has sim-1, sim-2)"_s, 2);
    row("two units on one device",
        "units:\n  - name: a\n    device: /dev/ttyA\n  - name: b\n    device: /dev/ttyA\nsteps:\n  - command: Reset\n",
        5, 13, u"the units a and b are on one device (/dev/ttyA)"_s);
    row("two units by one name", "units:\n  - {name: a, device: /dev/ttyA}\n  - {name: a, device: /dev/ttyB}\n"
                                 "steps:\n  - command: Reset\n",
        3, 12, u"two units are named \"a\""_s);
    // A missing value has no position of its own, so the error points at the unit that lacks it,
    // at the first key after the dash.
    row("a unit without a device", "units:\n  - name: a\nsteps:\n  - command: Reset\n", 2, 5,
        u"the unit a has no device (give one here, or --port a=DEVICE)"_s);
    // The mistake is on the command line and the file is good as it stands, so there is no line or
    // column to give.
    row("--port for a unit that the file does not name", unit + "steps:\n  - command: Reset\n", 0, 0,
        u"--port b=/dev/ttyB: the sequence has no unit named b"_s, 0, PortList{{u"b"_s, u"/dev/ttyB"_s}});
    row("no units and no --simulate", "steps:\n  - command: Reset\n", 1, 1,
        u"the sequence names no units (add units, or run with --simulate N or --replay TRACE)"_s);
    row("no steps", unit, 1, 1, u"the sequence has no steps"_s);
    row("an empty list of steps", unit + "steps: []\n", 4, 8, u"the list of steps is empty"_s);
    row("an unknown outcome, nearest named", unit + "steps:\n  - command: Reset\n    expect: no-responce\n", 6, 13,
        u"unknown outcome \"no-responce\"; did you mean \"no-response\"?"_s);
    // A failed handshake brings no answer to compare, so a response beside the outcome nak is
    // refused instead of being ignored.
    row("a response expected of a failure",
        unit + "steps:\n  - command: Read\n    expect: {outcome: nak, response: DR}\n", 6, 38,
        u"response is checked only when the step is expected to be ok"_s);
    row("a response code of three characters", unit + "steps:\n  - command: Read\n    expect: {response: DRX}\n",
        6, 24, u"a response code has two characters"_s);
    // Such an expectation could not be met, so it is refused when the file is read and not left to
    // fail in the run.
    row("a response code in small letters", unit + "steps:\n  - command: Status Check\n    expect: {response: da}\n", 6, 24,
        u"the unit sends its response codes in capitals: DA, not da"_s);
    // The step's start is given, as there is no parameter to point at. An empty parameter is a
    // deliberate choice and has to be written out.
    row("a command without the parameter it takes", unit + "steps:\n  - command: EEPROM Read\n", 5, 5,
        u"EEPROM Read takes a parameter (EEPROM Read (address)), and the step gives none; write parameter: \"\" to "
        "send it without one"_s);
    // The key stands in column 4, between the dash in column 3 and the step's keys in column 5, so
    // it belongs to neither. The reader reports the list as unfinished there, and the message adds
    // the likely cause.
    row("a step's key indented off its step", unit + "steps:\n  - command: Reset\n   expect: ok\n", 6, 4,
        u"end of sequence not found (most often the indentation: the entries of one list or map start in the same column, "
        "a step's keys under its \"- \", and a value after \": \" needs the space)"_s);
    row("a regular expression that is none", unit + "steps:\n  - command: Read\n    expect: {data: \"(\"}\n", 6, 20,
        u"data \"(\" is no regular expression"_s);
    // The check compares what is read with what an earlier step wrote, so a Write has to come
    // first in the sequence.
    row("verify before any Write", unit + "steps:\n  - command: Read\n    expect: {verify: written}\n", 6, 22,
        u"verify: written needs a Write before this step"_s);
    row("verify on a command that reads no tracks",
        unit + "steps:\n  - command: Write\n    data: [x]\n  - command: Status Check\n    expect: {verify: written}\n",
        8, 22, u"verify: written checks what a Read returns, not Status Check"_s);
    row("a line that the Comm menu cannot set", "line: 9600,e,7\n" + unit + "steps:\n  - command: Reset\n", 1, 7,
        u"line \"9600,e,7\": four values are needed"_s);
    row("a baud rate that the Comm menu has not", "line: 38400,e,7,1\n" + unit + "steps:\n  - command: Reset\n", 1, 7,
        u"the baud rate is one of 1200, 2400, 4800, 9600 and 19200"_s);
    // The values are split at the commas and not trimmed, so the blank stays part of the parity
    // and the message shows it inside the quotes.
    row("a line with blanks in it", "line: 9600, e, 7, 1\n" + unit + "steps:\n  - command: Reset\n", 1, 7,
        u"line \"9600, e, 7, 1\": the parity is n, o or e, not \" e\""_s);
    row("BCC 3", "bcc: 3\n" + unit + "steps:\n  - command: Reset\n", 1, 6,
        u"bcc must be 1 (one byte) or 2 (two hex digits and CR), not \"3\""_s);
    // Zero is just below the range. The upper end, 100000, is accepted in loopsAreNeverUnrolled.
    row("repeat 0", unit + "steps:\n  - command: Reset\n    repeat: 0\n", 6, 13,
        u"repeat must be a whole number from 1 to 100000, not \"0\""_s);
    row("a pause that is no time", unit + "steps:\n  - command: Reset\n    pause: soon\n", 6, 12,
        u"pause must be a time such as 500ms or 2s"_s);
    row("on-fail neither stop nor continue", unit + "on-fail: retry\nsteps:\n  - command: Reset\n", 4, 10,
        u"on-fail must be stop or continue, not \"retry\""_s);
    row("a step with a command and steps", unit + "steps:\n  - command: Reset\n    steps:\n      - command: Read\n",
        5, 14, u"a step has either a command or steps of its own, not both"_s);
    // A unit's name becomes the name of its trace file, as in sim-1.jsonl, so a slash in it would
    // lead into another folder.
    row("a unit name that cannot name a file", "units:\n  - {name: a/b, device: /dev/ttyA}\nsteps:\n  - command: Reset\n",
        2, 12, u"the unit name \"a/b\" may hold only letters"_s);

    // Input that once crashed the reader or ran it out of memory.
    row("a list of steps that holds itself through an alias", unit + "steps: &a [{steps: *a}]\n", 4, 8,
        u"these steps hold themselves (an alias used inside its own anchor)"_s);
    QByteArray deep = unit + "steps:\n";
    QByteArray indent = "  ";
    for (int level = 0; level < 34; ++level) {
        deep += indent + "- steps:\n";
        indent += "    ";
    }
    deep += indent + "- command: Reset\n";
    row("groups nested deeper than 32", deep, 38, 3 + 33 * 4, u"groups of steps nest more than 32 deep"_s);
    // Each anchor after a holds ten aliases of the one before. Counted with its groups, a is 1
    // entry, b 11, c 111, d 1111 and e 11111, together 12345. A few short lines thus pass the
    // bound of 10000, and the bound has to count the expanded entries, not the text.
    QByteArray bomb = unit + "steps:\n  - &a {command: Reset}\n";
    for (const char *name : {"b", "c", "d", "e"}) {
        // The anchors are consecutive letters, so the one before b is a, and so on down the list.
        const char previous = char(name[0] - 1);
        bomb += "  - &" + QByteArray(name) + " {steps: [";
        for (int i = 0; i < 10; ++i)
            bomb += (i ? ", *" : "*") + QByteArray(1, previous);
        bomb += "]}\n";
    }
    // The position is that of the step behind the first anchor, where the chain of aliases leads,
    // not that of the last group.
    row("aliases that expand beyond the bound", bomb, 5, 5,
        u"the sequence holds more than 10000 steps and groups (an alias counts as often as it is used)"_s);
    // None of the brackets is closed, yet the depth is what must be reported: the check has to
    // stop the reading early instead of following all 100000 levels down.
    row("lists nested beyond the reader's depth", unit + "steps: " + QByteArray(100000, '['), 4, 1,
        u"the file nests its lists and maps more than 500 deep"_s);
    // The length is given because the text holds a NUL, at which the constructor would otherwise
    // stop: 25 characters up to Reset, then the NUL, one more control byte and the line feed make
    // 28.
    row("a binary file", unit + QByteArray("steps:\n  - command: Reset\0\x01\n", 28), 0, 0,
        u"the file holds a NUL byte: it is no text, so no sequence"_s);
    // An empty map would match no answer or any answer, depending on how it is read, so it is
    // refused. "refused: none" is the way to ask for no rule.
    row("refused without a response or data", unit + "refused: {}\nsteps:\n  - command: Reset\n", 4, 10,
        u"refused needs a response, a data expression or both"_s);
    row("refused as a word other than none", unit + "steps:\n  - command: Reset\n    refused: never\n", 6, 14,
        u"refused takes a map, as {response: DA, data: \"^E\"}, or none"_s);
}

void TestSequence::badFiles()
{
    QFETCH(QByteArray, yaml);
    QFETCH(int, simulate);
    QFETCH(PortList, ports);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, message);

    Sequence sequence;
    SequenceError error;
    QVERIFY(!parseSequence(yaml, u"bad.yaml"_s, optionsFor(simulate, ports), &sequence, &error));
    // A row may give just the part of the message that matters to it, which is why this looks for
    // the text inside the message and does not compare the whole.
    QVERIFY2(error.message.contains(message), qPrintable(error.text()));
    QCOMPARE(error.file, u"bad.yaml"_s);
    QCOMPARE(error.line, line);
    QCOMPARE(error.column, column);
    // The text shown to the user starts with file, line and column where there is a position.
    // Without one it has the file alone, so that no "0:0" is printed.
    if (line > 0)
        QVERIFY(error.text().startsWith(u"bad.yaml:%1:%2: "_s.arg(line).arg(column)));
    else
        QVERIFY(error.text().startsWith(u"bad.yaml: "_s));
}

void TestSequence::readsFile()
{
    Sequence sequence;
    SequenceError error;
    QVERIFY(!loadSequence(u"/nonexistent/sequence.yaml"_s, SequenceOptions(), &sequence, &error));
    // The file was never read, so there is no position, and the text goes from the path straight
    // to the reason.
    QCOMPARE(error.line, 0);
    QVERIFY2(error.text().startsWith(u"/nonexistent/sequence.yaml: cannot read the sequence"_s), qPrintable(error.text()));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"check.yaml"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(issueExample);
    // Closing writes out what QFile still buffers. Without it the loader could find a file that is
    // empty or cut short.
    file.close();
    QVERIFY2(loadSequence(path, SequenceOptions(), &sequence, &error), qPrintable(error.text()));
    // The file is kept with its full path for messages, while the name is the bare check, without
    // folder or suffix.
    QCOMPARE(sequence.file, path);
    QCOMPARE(sequence.name, u"check"_s);
    QCOMPARE(stepCount(sequence.steps), 4);
}

void TestSequence::refusesWhatIsNoSequenceFile_data()
{
    // Each refused at once with what it is, before a byte is read: a FIFO
    // without a writer (that would hold the run for ever), an endless device,
    // a folder, and a file beyond the bound.
    QTest::addColumn<QString>("kind");
    // The reason is compared to its last character, so these rows also fix the wording that a user
    // sees.
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << u"fifo"_s << u"it is a FIFO, not a regular file"_s;
    QTest::newRow("endless device") << u"/dev/zero"_s << u"it is a character device, not a regular file"_s;
    QTest::newRow("empty device") << u"/dev/null"_s << u"it is a character device, not a regular file"_s;
    QTest::newRow("folder") << u"folder"_s << u"it is a folder, not a regular file"_s;
    QTest::newRow("over 4 MiB") << u"large"_s << u"it is larger than 4 MiB, the most a sequence file may hold"_s;
}

void TestSequence::refusesWhatIsNoSequenceFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    // A kind that starts with a slash is the path itself. Other kinds are names in the temporary
    // folder, and the branches below create them there. For the two devices nothing is created.
    QString path = kind.startsWith(u'/') ? kind : folder.filePath(kind);
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(path));
    else if (kind == u"large"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oneUnit);
        // One byte over the bound, 4194305 in all, since 4 MiB itself is still allowed by the
        // message.
        QVERIFY(file.resize(4 * 1024 * 1024 + 1)); // sparse: no 4 MiB written
    }
    // On a thread, so that a reader that waits for the FIFO's writer fails
    // here with what it waited for, not at the test's timeout.
    Sequence sequence;
    SequenceError error;
    // The flag is atomic because this thread polls it while the other sets it. The plain variables
    // loaded and error are read after the join, when the reader has finished with them.
    std::atomic<bool> done{false};
    // Starts as true so that the check below passes only if loadSequence itself returned false.
    bool loaded = true;
    std::thread reader([&] {
        loaded = loadSequence(path, SequenceOptions(), &sequence, &error);
        done = true;
    });
    const bool returned = waitFor([&] { return done.load(); }, 10000);
    if (!returned) {
        // Let it go: a writer that comes and goes ends the wait.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails at once when nobody is reading the FIFO, so there
        // may be no descriptor to close. When a reader is waiting, the open lets it go on, and the
        // close then gives it the end of the file.
        if (writer >= 0)
            ::close(writer);
    }
    // The join has to come before the first check: a QVERIFY that fails returns from the function,
    // and destroying a std::thread that was not joined ends the whole program. The thread also
    // uses the locals by reference, so they must outlive it.
    reader.join();
    QVERIFY2(returned, "loadSequence still waited for a writer of the FIFO after 10 s");
    QVERIFY(!loaded);
    QCOMPARE(error.file, path);
    QCOMPARE(error.line, 0);
    QCOMPARE(error.text(), path + u": cannot read the sequence: "_s + reason);
}

void TestSequence::loopsAreNeverUnrolled()
{
    // Three nested repeats at the bound are 10^15 steps: read at once, and
    // walked in the order they run, the innermost round counting fastest.
    const QByteArray yaml = QByteArray(oneUnit) + "steps:\n  - repeat: 100000\n    steps:\n"
                                                  "      - repeat: 100000\n        steps:\n"
                                                  "          - command: Read\n            repeat: 100000\n"
                                                  "          - command: Reset\n";
    Sequence sequence;
    SequenceError error;
    QVERIFY2(parseSequence(yaml, u"loops.yaml"_s, SequenceOptions(), &sequence, &error), qPrintable(error.text()));
    // One round of the middle group is 100000 Reads and one Reset. The first factor is a 64-bit
    // constant because 100000 * 100000 is already 10^10, beyond an int.
    QCOMPARE(stepCount(sequence.steps), Q_INT64_C(100000) * 100000 * 100001);

    StepCursor cursor(sequence.steps);
    // The counters run from the outermost repeat to the innermost, so the last is the Read's own.
    QCOMPARE(cursor.title(), u"1.1.1 Read (1/100000, 1/100000, 1/100000)"_s);
    // The cursor starts on the first Read, so 99999 moves reach the last one and the 100000th
    // reaches the Reset.
    for (int i = 0; i < 100000; ++i)
        cursor.next();
    // The Reset has no repeat of its own, so it shows the two counters of its groups and no third.
    QCOMPARE(cursor.title(), u"1.1.2 Reset (1/100000, 1/100000)"_s);
    // Ordinals count from 1 over the whole run: 100000 Reads came before, so the Reset is number
    // 100001.
    QCOMPARE(cursor.ordinal(), 100001);
    cursor.next();
    // After the Reset the middle group enters its second round, the outer counter stays at 1, and
    // the Read's own starts again at 1.
    QCOMPARE(cursor.title(), u"1.1.1 Read (1/100000, 2/100000, 1/100000)"_s);

    // A count beyond qint64 saturates instead of wrapping round.
    QByteArray huge = QByteArray(oneUnit) + "steps:\n";
    QByteArray indent = "  ";
    // Five repeats of 100000 make 10^25 steps, and a qint64 ends near 9.2 * 10^18. The nesting is
    // small, well within the 32 groups allowed, so it is the count alone that goes over.
    for (int level = 0; level < 5; ++level) {
        // The steps key goes two columns right of the dash, level with repeat, and the next dash
        // two further. That is why the indent grows by four.
        huge += indent + "- repeat: 100000\n" + indent + "  steps:\n";
        indent += "    ";
    }
    huge += indent + "- command: Reset\n";
    QVERIFY2(parseSequence(huge, u"huge.yaml"_s, SequenceOptions(), &sequence, &error), qPrintable(error.text()));
    QCOMPARE(stepCount(sequence.steps), std::numeric_limits<qint64>::max());
}

QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
