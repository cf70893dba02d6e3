// The compiled part of the Python module `cardtool`: units opened on the
// project's own session and engine (unitdriver.h), their results as typed
// values. cardtool/__init__.py builds the public module over it.

// Python's headers first: Qt's "slots" keyword would break them.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/unitdriver.h"

#include "core/catalogue.h"
#include "core/protocolsettings.h"
#include "core/outcomekind.h"
#include "runner/valuewords.h"
#include "sim/faultscript.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// Thrown for a unit that is closed or lost; cardtool.PortError in Python.
struct PortError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The length is passed along, so zero bytes inside a block reach Python instead of ending it.
py::bytes bytesOf(const QByteArray &bytes)
{
    return py::bytes(bytes.constData(), size_t(bytes.size()));
}

// Wire text given as bytes, or as str whose every character has an 8-bit code.
QByteArray wireBytes(const py::handle &value, const char *what)
{
    if (py::isinstance<py::bytes>(value)) {
        char *data = nullptr;
        Py_ssize_t size = 0;
        // The pointer leads into the Python object's own buffer, so the bytes are copied into the
        // QByteArray before the caller can let go of the object. Asking for the size as well
        // allows zero bytes in the text.
        PyBytes_AsStringAndSize(value.ptr(), &data, &size);
        return QByteArray(data, qsizetype(size));
    }
    if (py::isinstance<py::str>(value)) {
        const QString text = fromUtf8(value.cast<std::string>());
        for (QChar c : text) {
            // U+00FF still goes out as the one byte FF, while U+0100 is refused. A character
            // beyond 16 bits arrives as two surrogates, both above 0xff, and is refused too.
            // Without this check toLatin1() would replace such characters silently.
            if (c.unicode() > 0xff)
                throw py::value_error(utf8(QStringLiteral("%1 holds %2, which has no 8-bit code")
                                               .arg(QString::fromLatin1(what), QString(c))));
        }
        return text.toLatin1();
    }
    throw py::type_error(std::string(what) + " must be bytes or str");
}

// Must keep the order of TraceRecord::Direction, because resultOf() converts between the two by
// number. blockRepr() and directionObjects are indexed by the same numbers.
enum class Direction { Sent, Received, Verdict, Step };

// A trace record cut down to what Python sees of it, with the note already decoded to text.
struct Block {
    double time = 0;        // seconds on the unit's monotonic clock
    Direction direction = Direction::Sent;
    QByteArray bytes;
    QString note;
};

// The reply's own records are empty here; blocks holds them in converted form.
struct Result {
    CommandReply reply;
    std::vector<Block> blocks;
};

// Takes the reply by value, so that callers can move it in and the records can be emptied without
// touching anything of theirs. Makes one block per record, in the same order.
Result resultOf(CommandReply reply)
{
    Result result;
    for (const TraceRecord &record : reply.records) {
        Block block;
        // Milliseconds to seconds: 1250 becomes 1.25.
        block.time = double(record.timeMs) / 1000.0;
        block.direction = Direction(int(record.direction));
        block.bytes = record.bytes;
        QByteArray note = record.note;
        // A record without a note shows its message line instead, trimmed of the indent and line
        // break that it carries for the monitor.
        if (note.isEmpty())
            note = record.line.trimmed();
        block.note = QString::fromLatin1(note);
        result.blocks.push_back(block);
    }
    // Only after the loop has read them: the blocks now carry the content, and keeping the records
    // would hold every block's entry twice for the life of the result.
    reply.records.clear();
    result.reply = std::move(reply);
    return result;
}

// One Python object per enum value, so that `r.outcome is Outcome.OK` holds:
// pybind11 makes a new object on each conversion. The module keeps them alive.
constexpr int OutcomeCount = int(OutcomeKind::Timeout) + 1;
// Counted from the last enumerator: Step is 3, so there are 4. A direction added after Step has to
// be named here, or the table is too short for it.
constexpr int DirectionCount = int(Direction::Step) + 1;
// Plain pointers that own nothing. They are filled while the module loads, and the tuples stored
// in the module hold the references.
PyObject *outcomeObjects[OutcomeCount] = {};
PyObject *directionObjects[DirectionCount] = {};

// Borrowing adds a reference for the caller. Taking the pointer over as owned would drop one
// reference too many each time a result is read.
py::object outcomeObject(OutcomeKind kind)
{
    return py::reinterpret_borrow<py::object>(outcomeObjects[int(kind)]);
}

py::object directionObject(Direction direction)
{
    return py::reinterpret_borrow<py::object>(directionObjects[int(direction)]);
}

std::string outcomeRepr(OutcomeKind kind)
{
    return utf8(outcomeName(kind));
}

// A unit as Python holds it. The calls that go to the driver follow one pattern: arguments are
// converted while the GIL is held, the GIL is released for the driver's work, and results or
// exceptions are made after it has been taken back. Inside the released part no Python object may
// be touched.
class Unit {
public:
    // Checks every setting before the driver is asked to open anything, so a wrong argument raises
    // ValueError and leaves the device alone. PortError is kept for a failed opening.
    Unit(const std::string &device, const std::string &line, int bcc, const std::string &faults)
    {
        UnitOptions options;
        options.device = fromUtf8(device);
        QString error;
        if (!lineSettingsFromText(fromUtf8(line), &options.line, &error))
            throw py::value_error(utf8(error));
        // The number goes through the text parser, which alone decides what modes exist and words
        // the refusal.
        if (!bccModeFromText(QString::number(bcc), &options.bccMode, &error))
            throw py::value_error(utf8(error));
        if (options.device.isEmpty())
            throw py::value_error("the device is empty: give a path, \"sim\" or \"replay:TRACE\"");
        options.faults = QByteArray::fromStdString(faults);
        // Parsed here only to find mistakes early and to see whether there are any faults; the
        // options carry the text itself. An empty list is fine for any device.
        QList<Fault> parsed;
        if (!FaultScript::parseList(options.faults, &parsed, &error))
            throw py::value_error(utf8(error));
        if (!parsed.isEmpty() && options.device != QLatin1String("sim"))
            throw py::value_error(utf8(
                QStringLiteral("faults are armed on a simulated unit (\"sim\"), not on %1").arg(options.device)));
        m_options = options;
        bool opened = false;
        {
            // The braces end the release before the throw below, so the exception is raised with
            // the GIL held again.
            py::gil_scoped_release release;
            opened = m_driver.open(options, &error);
        }
        if (!opened)
            throw PortError(utf8(error));
    }

    // Finds the command in the catalogue and lets its parameter source decide which argument fits:
    // param for ParameterBox, tracks for WriteDataBox. An argument of the wrong kind is refused
    // here, with a message that names the right one where there is one, and nothing is sent.
    Result command(const std::string &name, const std::optional<py::object> &param,
                   const std::optional<py::list> &tracks)
    {
        QString error;
        const CatalogueEntry *entry = catalogueEntryNamed(fromUtf8(name), &error);
        if (!entry)
            throw py::value_error(utf8(error));
        // The catalogue's own spelling, used in the messages below rather than what the caller
        // typed.
        const QString commandName = QString::fromLatin1(CommandName(entry->text));
        CommandRequest request;
        request.entry = entry;
        // None counts as not given, so passing it to a command without a parameter is no error.
        if (param && !param->is_none()) {
            if (entry->source != ParameterSource::ParameterBox)
                throw py::value_error(utf8(entry->source == ParameterSource::WriteDataBox
                                               ? QStringLiteral("%1 takes write data (tracks=[...]), not a parameter")
                                                     .arg(commandName)
                                               : QStringLiteral("%1 takes no parameter").arg(commandName)));
            request.parameter = wireBytes(*param, "the parameter");
        }
        if (tracks) {
            if (entry->source != ParameterSource::WriteDataBox)
                throw py::value_error(utf8(entry->source == ParameterSource::ParameterBox
                                               ? QStringLiteral("%1 takes a parameter, not write data").arg(commandName)
                                               : QStringLiteral("%1 takes no write data").arg(commandName)));
            // An empty list is not the same as no list: tracks=[] is refused here, while
            // tracks=None skips the whole check.
            if (tracks->size() < 1 || tracks->size() > 3)
                throw py::value_error(
                    utf8(QStringLiteral("tracks holds one to three tracks, not %1").arg(tracks->size())));
            for (const py::handle &track : *tracks)
                request.tracks << wireBytes(track, "a track");
        }
        CommandReply reply;
        UnitDriver::CallEnd end;
        {
            // Other Python threads run while the call waits. interruptCheck takes the GIL back by
            // itself for the moment that it needs it.
            py::gil_scoped_release release;
            end = m_driver.command(request, &reply, interruptCheck);
        }
        return finished(end, std::move(reply));
    }

    // Sends a block as given, without the catalogue. The conversion reads a Python object and so
    // has to come before the GIL is released.
    Result raw(const py::object &block)
    {
        const QByteArray bytes = wireBytes(block, "the block");
        if (bytes.isEmpty())
            throw py::value_error("the block is empty");
        CommandReply reply;
        UnitDriver::CallEnd end;
        {
            py::gil_scoped_release release;
            end = m_driver.raw(bytes, &reply, interruptCheck);
        }
        return finished(end, std::move(reply));
    }

    // One text serves both ways: on success it is the return value, on failure the reason in the
    // ValueError.
    std::string simulate(const std::string &line)
    {
        QString text;
        bool ok = false;
        {
            py::gil_scoped_release release;
            ok = m_driver.simulate(QByteArray::fromStdString(line), &text);
        }
        if (!ok)
            throw py::value_error(utf8(text));
        return utf8(text);
    }

    // A path of None reaches the driver as an empty string.
    void trace(const std::optional<std::string> &path, bool overwrite)
    {
        QString error;
        bool ok = false;
        {
            py::gil_scoped_release release;
            ok = m_driver.trace(path ? fromUtf8(*path) : QString(), overwrite, &error);
        }
        if (!ok)
            throw py::value_error(utf8(error));
    }

    std::optional<Result> nextAnnouncement(double timeout)
    {
        CommandReply reply;
        bool got = false;
        {
            py::gil_scoped_release release;
            // Clamped before the conversion, so the milliseconds fit an int: 2.5 gives 2500, a
            // negative time gives 0, and anything above an hour gives 3600000.
            got = m_driver.nextAnnouncement(&reply, int(qBound(0.0, timeout, 3600.0) * 1000));
        }
        // Running out of time is an ordinary end here: Python gets None, not an exception.
        if (!got)
            return std::nullopt;
        return resultOf(std::move(reply));
    }

    void close()
    {
        py::gil_scoped_release release;
        m_driver.close();
    }

    bool closed() const { return m_driver.isClosed(); }
    std::string device() const { return utf8(m_options.device); }
    // Written back from the parsed settings, so the spelling may differ from the text given to the
    // constructor.
    std::string line() const { return MakeSettings(m_options.line).toStdString(); }
    int bcc() const { return m_options.bccMode; }
    bool simulated() const { return m_driver.simulated(); }

private:
    // Asked now and then while a call waits, without the GIL.
    static bool interrupted()
    {
        // The driver asks this while the calling method has the GIL released, and
        // PyErr_CheckSignals may run Python handlers, which need it.
        py::gil_scoped_acquire acquire;
        // Nonzero means that a handler raised. The exception stays set as Python's current error,
        // and finished() picks it up once the driver has returned. Clearing it here would leave
        // finished() nothing to throw.
        return PyErr_CheckSignals() != 0;
    }
    const UnitDriver::Interrupted interruptCheck = &Unit::interrupted;

    // Turns the way a call ended into a result or an exception. Needs the GIL, since it throws
    // Python errors.
    Result finished(UnitDriver::CallEnd end, CommandReply reply)
    {
        switch (end) {
        case UnitDriver::CallEnd::Done:
            return resultOf(std::move(reply));
        case UnitDriver::CallEnd::Interrupted:
            // Takes over the error that is already set, so it is right only after interrupted()
            // has returned true.
            throw py::error_already_set(); // KeyboardInterrupt, as the signal handler set it
        case UnitDriver::CallEnd::Closed:
            break;
        }
        // Reached for Closed alone. The driver's own reason goes first; the general sentence
        // stands in when it has none.
        const QString refusal = m_driver.refusal();
        throw PortError(utf8(refusal.isEmpty() ? QStringLiteral("the port is closed") : refusal));
    }

    // The settings as the constructor parsed them; the device, line and bcc properties answer from
    // here without asking the driver.
    UnitOptions m_options;
    UnitDriver m_driver;
};

// One line for the interactive prompt, with the time to three decimals and the note in brackets
// when there is one.
std::string blockRepr(const Block &block)
{
    // Indexed by Direction, so the order must match the enumerators.
    static const char *const names[] = {"sent", "received", "verdict", "step"};
    QByteArray shown;
    for (char c : block.bytes) {
        const uchar u = uchar(c);
        // Printable ASCII stands as it is, the rest as two hex digits: the bytes 05 41 show as
        // \x05A. The backslash is escaped too, as \x5c, so that a real one cannot be mistaken for
        // the start of an escape.
        if (u >= 0x20 && u < 0x7f && u != '\\')
            shown += c;
        else
            shown += QByteArrayLiteral("\\x") + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    // Bytes and note are filled in by a single arg() call. Filled in one after the other, a "%4"
    // among the block's bytes would be taken for the place of the note.
    return utf8(QStringLiteral("<Block %1 %2s %3%4>")
                    .arg(QString::fromLatin1(names[int(block.direction)]))
                    .arg(block.time, 0, 'f', 3)
                    .arg(QString::fromLatin1(shown),
                         block.note.isEmpty() ? QString() : QStringLiteral(" (") + block.note + QLatin1Char(')')));
}

} // namespace

// Runs once when the module is imported. The enums are registered first, then their members are
// gathered into the tables, since the getters of Block and Result read those tables.
PYBIND11_MODULE(_cardtool, m)
{
    m.doc() = "The compiled part of cardtool: units on the tool's own engine. Use the cardtool package.";

    // From here on a PortError thrown in any bound function arrives in Python as this class.
    py::register_exception<PortError>(m, "PortError").doc() =
        "A unit that cannot be used: it did not open, it was closed, or it was lost.";

    // Every outcome needs its value here: keep() fills outcomeObjects from these members, and one
    // left out would leave a null pointer in the table.
    py::enum_<OutcomeKind>(m, "Outcome", "How a call ended, as cardtool run judges a step.")
        .value("OK", OutcomeKind::Ok, "the command succeeded (and its data came, where it announced some)")
        .value("NO_RESPONSE", OutcomeKind::NoResponse, "no answer within ResponseWait")
        .value("NAK_OVERFLOW", OutcomeKind::NakOverflow, "every attempt refused with NAK")
        .value("NAK", OutcomeKind::Nak, "the last answer began with NAK")
        .value("CAN", OutcomeKind::Can, "the last answer began with CAN")
        .value("DLE", OutcomeKind::Dle, "the last answer began with DLE")
        .value("BCC_OVERFLOW", OutcomeKind::BccOverflow, "the data frame failed its block check RetryMax times")
        .value("UNEXPECTED", OutcomeKind::Unexpected, "an answer that the protocol does not allow there")
        .value("SEND_ERROR", OutcomeKind::SendError, "a block could not be sent")
        .value("CANNOT_SEND", OutcomeKind::CannotSend, "the command did not go out: the line was not free")
        .value("LOST", OutcomeKind::Lost, "the device went away")
        .value("TIMEOUT", OutcomeKind::Timeout, "a time limit ran out")
        .def_property_readonly(
            "word", [](OutcomeKind kind) { return outcomeRepr(kind); },
            "The outcome as a sequence file writes it (\"no-response\").");

    py::enum_<Direction>(m, "Direction", "Which way a block went, or a verdict of the engine.")
        .value("SENT", Direction::Sent, "a block to the unit")
        .value("RECEIVED", Direction::Received, "a block from the unit")
        .value("VERDICT", Direction::Verdict, "how a step of the exchange ended; no bytes")
        .value("STEP", Direction::Step, "a step marker; no bytes");

    // The class's own members, which Outcome.OK names.
    const auto keep = [&m](const char *enumName, PyObject **objects, int count) {
        // Maps each name to its member object, the same one that Python code gets from Outcome.OK.
        const py::object members = m.attr(enumName).attr("__members__");
        py::tuple values(static_cast<size_t>(count));
        for (const py::handle member : members.attr("values")()) {
            // The member's number is its place in both the tuple and the table, so the enumerators
            // must run from 0 to count - 1.
            const int index = member.attr("value").cast<int>();
            values[size_t(index)] = member;
            objects[index] = member.ptr();
        }
        // Stored in the module as _Outcome_values or _Direction_values. This reference keeps the
        // members alive after the local tuple is gone, and the bare pointers in the table rely on
        // it.
        m.attr((std::string("_") + enumName + "_values").c_str()) = values;
    };
    // Looks the enum up by its Python name, so this has to follow both registrations and use the
    // same names.
    keep("Outcome", outcomeObjects, OutcomeCount);
    keep("Direction", directionObjects, DirectionCount);

    // Read-only to Python. The direction goes through directionObject(), so that comparing with
    // "is" works, and bytes are handed over as a new bytes object on each reading.
    py::class_<Block>(m, "Block", "One block of a call, or a verdict, as the trace keeps it.")
        .def_readonly("time", &Block::time, "Seconds on the unit's monotonic clock.")
        .def_property_readonly(
            "direction", [](const Block &block) { return directionObject(block.direction); }, "A Direction.")
        .def_property_readonly(
            "bytes", [](const Block &block) { return bytesOf(block.bytes); }, "The whole block.")
        .def_property_readonly(
            "note", [](const Block &block) { return utf8(block.note); },
            "What the block means, as the monitor's Explain shows it (lines joined by LF).")
        .def("__repr__", &blockRepr);

    // Read-only as well; the getters convert from the stored reply each time they are read, so a
    // property used in a loop is better kept in a variable.
    py::class_<Result>(m, "Result", "What became of one call: outcome, data frame, attempts, blocks.")
        .def_property_readonly(
            "outcome", [](const Result &r) { return outcomeObject(r.reply.outcome); }, "The Outcome.")
        .def_property_readonly(
            "ok", [](const Result &r) { return r.reply.outcome == OutcomeKind::Ok; }, "outcome is Outcome.OK.")
        .def_property_readonly(
            "response_code",
            [](const Result &r) -> std::optional<std::string> {
                // hasFrame decides, not an empty code, so None always means that no data frame
                // passed its check.
                if (!r.reply.hasFrame)
                    return std::nullopt;
                return r.reply.responseCode.toStdString();
            },
            "The data frame's two-character response code (\"DR\"), or None without a data frame.")
        .def_property_readonly(
            "meaning", [](const Result &r) { return utf8(r.reply.meaning); },
            "What the response code means (\"Read response\"); empty without one.")
        .def_property_readonly(
            "data", [](const Result &r) { return bytesOf(r.reply.data); },
            "The data frame's data after its code (b\"\" without a data frame).")
        .def_property_readonly(
            "tracks",
            [](const Result &r) {
                // A new list at each reading: changing it in Python does not change the result.
                py::list list;
                for (const QByteArray &track : r.reply.tracks)
                    list.append(bytesOf(track));
                return list;
            },
            "The data split at the separator: the tracks of a Read.")
        .def_property_readonly(
            "attempts", [](const Result &r) { return r.reply.attempts; }, "Attempts of the command transaction.")
        .def_property_readonly(
            "elapsed", [](const Result &r) { return double(r.reply.elapsedNs) / 1e9; }, "Seconds the call took.")
        .def_property_readonly(
            "message_line", [](const Result &r) { return utf8(r.reply.messageLine); },
            "The window's message line as the call left it.")
        .def_property_readonly(
            "note", [](const Result &r) { return utf8(r.reply.note); },
            "What was seen beyond the message line (\"no EOT within 1000 ms of the data frame\").")
        .def_property_readonly(
            "boxes",
            [](const Result &r) {
                std::vector<std::string> boxes;
                for (const QString &box : r.reply.boxes)
                    boxes.push_back(utf8(box));
                return boxes;
            },
            "The message boxes the call raised (\"Communication Error: ...\").")
        .def_readonly("blocks", &Result::blocks, "Every block and verdict of the call, in order.")
        .def("__repr__", [](const Result &r) {
            // The response code appears only when there was a data frame, as in "<Result ok DR
            // attempts=1 elapsed=0.412s>".
            QString text = QStringLiteral("<Result %1").arg(outcomeName(r.reply.outcome));
            if (r.reply.hasFrame)
                text += QStringLiteral(" %1").arg(QString::fromLatin1(r.reply.responseCode));
            // The numbers go into this piece before it is appended, so a percent sign in the
            // response code is not taken for a placeholder. 1234567890 ns show as 1.235s.
            text += QStringLiteral(" attempts=%1 elapsed=%2s>").arg(r.reply.attempts).arg(
                double(r.reply.elapsedNs) / 1e9, 0, 'f', 3);
            return utf8(text);
        });

    // The argument types and their order must match the constructor. The defaults live here alone,
    // since the C++ constructor has none.
    py::class_<Unit>(m, "Unit", "A unit opened on its own engine thread; use cardtool.open().")
        .def(py::init<const std::string &, const std::string &, int, const std::string &>(), py::arg("device"),
             py::arg("line") = "9600,e,7,1", py::arg("bcc") = 1, py::arg("faults") = "")
        .def("command", &Unit::command, py::arg("name"), py::arg("param") = py::none(),
             py::arg("tracks") = py::none())
        .def("raw", &Unit::raw, py::arg("block"))
        .def("simulate", &Unit::simulate, py::arg("line"))
        .def("trace", &Unit::trace, py::arg("path"), py::arg("overwrite") = false)
        .def("next_announcement", &Unit::nextAnnouncement, py::arg("timeout"))
        .def("close", &Unit::close)
        .def_property_readonly("closed", &Unit::closed)
        .def_property_readonly("device", &Unit::device)
        .def_property_readonly("line", &Unit::line)
        .def_property_readonly("bcc", &Unit::bcc)
        .def_property_readonly("simulated", &Unit::simulated);

    m.def(
        "command_names",
        [] {
            std::vector<std::string> names;
            for (const CatalogueEntry &entry : Catalogue()) {
                // The catalogue also holds header lines, which are no commands; they are left out,
                // and the order of the rest is kept.
                if (!IsHeaderLine(entry.text))
                    names.push_back(CommandName(entry.text).toStdString());
            }
            return names;
        },
        "The names that command() takes, in the order of the command list.");
}
