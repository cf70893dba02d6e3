// The trace reader on any file: every line is a record, a header, blank, or
// a fault named with its file and line; never a crash or undefined behaviour
// (times out of range, odd hex, text that is not UTF-8). A line taken as a
// record is written back by TraceJsonLine as a line that reads as the same
// record.

#include "fuzz/fuzzcheck.h"
#include "monitor/tracefile.h"
#include "monitor/tracereader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // One line, parsed and written back.
    TraceRecord record;
    QString whatIsWrong;
    if (ParseTraceJsonLine(bytes, &record, &whatIsWrong)) {
        TraceRecord again;
        FUZZ_CHECK(ParseTraceJsonLine(TraceJsonLine(record), &again, &whatIsWrong));
        FUZZ_CHECK(again == record);
    } else {
        FUZZ_CHECK(!whatIsWrong.isEmpty());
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
