// --compare-traces on any two files: the same, a difference at a block with
// both sides named, or a fault of one file named with its file and line;
// never a crash, an overflow of the gaps or JSON that does not parse.
//
// Input: a tolerance byte, then trace A up to the first NUL, then trace B.

#include "fuzz/fuzzcheck.h"
#include "monitor/tracecompare.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qint64 toleranceMs = data[0] == 0xFF ? -1 : data[0];
    const qsizetype nul = input.indexOf('\0');
    static QTemporaryDir folder;
    static const QString pathA = folder.filePath(QStringLiteral("a.jsonl"));
    static const QString pathB = folder.filePath(QStringLiteral("b.jsonl"));
    writeFile(pathA, nul < 0 ? input : input.left(nul));
    writeFile(pathB, nul < 0 ? input : input.mid(nul + 1));

    const TraceComparison result = CompareTraces(pathA, pathB, toleranceMs);
    if (!result.error.isEmpty()) {
        FUZZ_CHECK(result.error.startsWith(pathA + QLatin1Char(':')) || result.error.startsWith(pathB + QLatin1Char(':')));
        return 0;
    }
    FUZZ_CHECK(result.same == (result.differingBlock == 0));
    FUZZ_CHECK(result.timing.size() <= TraceComparison::MaxTimings && result.timingCount >= result.timing.size());
    FUZZ_CHECK(!result.text(pathA, pathB).isEmpty());
    QJsonParseError error;
    QJsonDocument::fromJson(result.json(pathA, pathB), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    if (nul < 0) // a trace compared with itself
        FUZZ_CHECK(result.same);
    return 0;
}
