// The trace reader on any file: every line is a record, a header, blank, or
// a fault named with its file and line; never a crash or undefined behaviour
// (times out of range, odd hex, text that is not UTF-8). A line taken as a
// record is written back by TraceJsonLine as a line that reads as the same
// record. The reader's fast path for the writer's own lines and the general
// reader agree: a line that the fast path takes, the general one takes as the
// same record, and every line the writer writes the fast path takes.

#include "fuzz/fuzzcheck.h"
#include "monitor/tracefastline.h"
#include "monitor/tracefile.h"
#include "monitor/tracereader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// The reader's own cross-check (tracefastline.h) on every line it takes.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("CARDTOOL_TRACE_CROSSCHECK", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // One line, parsed and written back.
    TraceRecord record;
    QString whatIsWrong;
    const bool general = ParseTraceJsonLine(bytes, &record, &whatIsWrong);
    if (general) {
        TraceRecord again;
        const QByteArray written = TraceJsonLine(record);
        FUZZ_CHECK(ParseTraceJsonLine(written, &again, &whatIsWrong));
        FUZZ_CHECK(again == record);
        if (record.direction != TraceRecord::Direction::Step) {
            TraceRecord fast;
            FUZZ_CHECK(ParseWrittenTraceLine(written.constData(), written.constEnd(), &fast));
            FUZZ_CHECK(fast == record);
        }
    } else {
        FUZZ_CHECK(!whatIsWrong.isEmpty());
    }
    // The fast path takes nothing that the general reader refuses or reads otherwise.
    TraceRecord fast;
    if (ParseWrittenTraceLine(bytes.constData(), bytes.constEnd(), &fast)) {
        FUZZ_CHECK(general);
        FUZZ_CHECK(fast == record);
    }

    // The whole input as a file, read a record at a time.
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("trace.jsonl"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    TraceReader reader;
    if (reader.open(path)) {
        qint64 line = 0;
        while (reader.next(&record)) {
            FUZZ_CHECK(reader.lineNumber() > line);
            FUZZ_CHECK(record.timeMs >= 0 && record.timeMs <= MaxTraceTimeMs);
            line = reader.lineNumber();
        }
    }
    FUZZ_CHECK(reader.error().isEmpty() || reader.error().startsWith(path + QLatin1Char(':')));
    return 0;
}
