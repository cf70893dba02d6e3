// The peer of bench_trace's read figure: a trace read a line at a time with
// QJsonDocument, each record's bytes taken from their hex, nothing more.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char **argv)
{
    QFile file(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    qint64 records = 0, bytes = 0;
    while (!file.atEnd()) {
        const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
        records += record.contains(QLatin1String("time"));
        bytes += QByteArray::fromHex(record.value(QLatin1String("bytes")).toString().toLatin1()).size();
    }
    std::printf("%lld records, %lld bytes\n", static_cast<long long>(records), static_cast<long long>(bytes));
    return 0;
}
