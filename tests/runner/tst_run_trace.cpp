// The built "cardtool run --trace": each step that runs is framed in its
// unit's trace by a start and an end marker, in run order, its blocks between
// them, the end named and judged as the JSON report names and judges the
// step: a step that fails, one that passes on its second attempt, the rounds
// of a loop with their counters, a unit lost in a step, and the step that
// the loss left unrun (no markers: it never began).

#include "tests/support/filecontents.h"
#include "tests/support/programrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Only guards against a hang; the run takes a few seconds.
constexpr int ProcessTimeoutMs = 120000;

QList<QJsonObject> traceRecords(const QString &path)
{
    QList<QJsonObject> records;
    const QList<QByteArray> lines = contentsOf(path).trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) // after the header
        records << QJsonDocument::fromJson(lines.at(i)).object();
    return records;
}

QString markerText(const QJsonObject &marker)
{
    return marker.value(u"step"_s).toString() + u' ' + QString::number(marker.value(u"ordinal"_s).toInteger()) + u' '
           + marker.value(u"title"_s).toString();
}

} // namespace

class TestRunTrace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void markersFrameEachStepInRunOrder();
    void blocksLieWithinTheirStep();
    void endsSayWhatTheReportSays();

private:
    QTemporaryDir m_dir;
    QList<QJsonObject> m_records;
    QJsonArray m_reportSteps;
};

void TestRunTrace::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString sequence = writeInput(m_dir.path(), u"marks.yaml"_s, R"(name: marks
on-fail: continue
steps:
  - command: Reset
  - command: Read
    simulate: {fault: no-answer, at: enq}
  - repeat: 3
    steps:
      - command: Status Check
  - command: Status Check
    retry: 1
    simulate: {fault: no-answer, at: enq}
  - command: Reset
    simulate: {fault: hangup, at: frame}
  - command: Reset
)");
    const QString json = m_dir.filePath(u"report.json"_s);
    const ProgramResult run =
        ProgramRun::run(QStringLiteral(CARDTOOL_PROGRAM),
                        {u"run"_s, u"--simulate"_s, u"1"_s, u"--trace"_s, m_dir.filePath(u"traces"_s), u"--json"_s,
                         json, sequence},
                        ProcessTimeoutMs);
    QVERIFY2(run.exitCode == 3, qPrintable(run.out + run.err)); // the unit was lost: a rig problem
    m_records = traceRecords(m_dir.filePath(u"traces/sim-1.jsonl"_s));
    QVERIFY(m_records.size() > 20);
    m_reportSteps = QJsonDocument::fromJson(contentsOf(json))
                        .object()
                        .value(u"units"_s)
                        .toArray()
                        .at(0)
                        .toObject()
                        .value(u"steps"_s)
                        .toArray();
    QVERIFY(!m_reportSteps.isEmpty());
}

void TestRunTrace::markersFrameEachStepInRunOrder()
{
    QStringList markers;
    for (const QJsonObject &record : m_records) {
        if (!record.contains(u"step"_s))
            continue;
        markers << markerText(record);
        // In the form that readers without markers pass over as a verdict.
        QCOMPARE(record.value(u"direction"_s).toString(), u"verdict"_s);
        QCOMPARE(record.value(u"bytes"_s).toString(), QString());
        QCOMPARE(record.value(u"note"_s).toString(), QString());
    }
    // The loop's rounds with their counters; the last Reset, which the loss
    // left unrun, has none.
    QCOMPARE(markers, (QStringList{u"start 1 1 Reset"_s, u"end 1 1 Reset"_s,
                                   u"start 2 2 Read"_s, u"end 2 2 Read"_s,
                                   u"start 3 3.1 Status Check (1/3)"_s, u"end 3 3.1 Status Check (1/3)"_s,
                                   u"start 4 3.1 Status Check (2/3)"_s, u"end 4 3.1 Status Check (2/3)"_s,
                                   u"start 5 3.1 Status Check (3/3)"_s, u"end 5 3.1 Status Check (3/3)"_s,
                                   u"start 6 4 Status Check"_s, u"end 6 4 Status Check"_s,
                                   u"start 7 5 Reset"_s, u"end 7 5 Reset"_s}));
}

void TestRunTrace::blocksLieWithinTheirStep()
{
    // Every block and verdict between its step's start and end, in time too;
    // the loss within the step that lost the unit; the retried step's two
    // attempts (two ENQs answered by nothing, then the handshake) within one pair.
    QString inStep;
    qint64 lastMs = 0;
    QMap<QString, int> enqs;
    QString lostIn;
    for (const QJsonObject &record : m_records) {
        const qint64 timeMs = record.value(u"time"_s).toInteger(-1);
        QVERIFY2(timeMs >= lastMs, qPrintable(QString::number(timeMs)));
        lastMs = timeMs;
        const QString phase = record.value(u"step"_s).toString();
        if (phase == u"start"_s) {
            QVERIFY2(inStep.isEmpty(), qPrintable(inStep));
            inStep = record.value(u"title"_s).toString();
        } else if (phase == u"end"_s) {
            QCOMPARE(record.value(u"title"_s).toString(), inStep);
            inStep.clear();
        } else {
            QVERIFY2(!inStep.isEmpty(), qPrintable(QJsonDocument(record).toJson(QJsonDocument::Compact)));
            if (record.value(u"direction"_s).toString() == u"sent"_s && record.value(u"bytes"_s).toString() == u"05"_s)
                ++enqs[inStep];
            if (record.value(u"note"_s).toString().contains(u"Lost "_s))
                lostIn = inStep;
        }
    }
    QVERIFY(inStep.isEmpty());
    QCOMPARE(enqs.value(u"4 Status Check"_s), 2);
    QCOMPARE(enqs.value(u"3.1 Status Check (2/3)"_s), 1);
    QCOMPARE(lostIn, u"5 Reset"_s);
}

void TestRunTrace::endsSayWhatTheReportSays()
{
    QStringList ends;
    QList<QJsonObject> endMarkers;
    for (const QJsonObject &record : m_records) {
        if (record.value(u"step"_s).toString() != u"end"_s)
            continue;
        endMarkers << record;
        ends << record.value(u"result"_s).toString() + u' ' + record.value(u"outcome"_s).toString();
    }
    QCOMPARE(ends, (QStringList{u"pass ok"_s, u"fail no-response"_s, u"pass ok"_s, u"pass ok"_s, u"pass ok"_s,
                                u"pass ok"_s, u"fail lost"_s}));
    QCOMPARE(endMarkers.at(1).value(u"problems"_s).toArray(), QJsonArray{u"expected ok, got no-response"_s});
    QCOMPARE(endMarkers.at(6).value(u"missed"_s).toString(), u"lost"_s);

    // The report's steps that ran, by the same names and with the same words.
    QList<QJsonObject> ran;
    for (const QJsonValue &step : m_reportSteps)
        if (step.toObject().value(u"kind"_s).toString() == u"step"_s)
            ran << step.toObject();
    QCOMPARE(ran.size(), endMarkers.size());
    for (qsizetype i = 0; i < ran.size(); ++i) {
        for (const QString &key : {u"title"_s, u"result"_s, u"outcome"_s, u"missed"_s, u"problems"_s}) {
            const QJsonValue marker = endMarkers.at(i).value(key);
            const QJsonValue report = ran.at(i).value(key);
            // Left out of a marker where the report has nothing.
            const bool nothing = report.isNull() || (report.isArray() && report.toArray().isEmpty());
            QVERIFY2(nothing ? marker.isUndefined() : marker == report,
                     qPrintable(u"step %1, %2"_s.arg(i + 1).arg(key)));
        }
    }
}

QTEST_GUILESS_MAIN(TestRunTrace)
#include "tst_run_trace.moc"
