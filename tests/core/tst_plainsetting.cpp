// The user's settings file read for plain values only: a value in one of
// QSettings' typed forms ("@Variant(...)", "@ByteArray(...)"), which it would
// build from sizes the file claims, is taken as not set, whatever it says;
// plain text, numbers and a text that begins with "@" read as they are.

#include "core/plainsetting.h"
#include "link/devicememory.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPlainSetting : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
};

void TestPlainSetting::values_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("plain device") << QByteArray("[devices]\ncomm1=/dev/ttyUSB0\n") << u"devices/comm1"_s
                                  << QVariant(u"/dev/ttyUSB0"_s);
    QTest::newRow("a text that begins with @") << QByteArray("[devices]\ncomm2=@@home\n") << u"devices/comm2"_s
                                               << QVariant(u"@home"_s);
    // A text as a typed value: QSettings would read it, the tool does not.
    QTest::newRow("typed text") << QByteArray("[devices]\ncomm1=@Variant(\\0\\0\\0\\n\\0\\0\\0\\b\\0/\\0d\\0e\\0v)\n")
                                << u"devices/comm1"_s << QVariant();
    // A list that claims some 2^31 entries: gigabytes for QSettings.
    QTest::newRow("a list of a claimed size") << QByteArray("[devices]\ncomm2=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n")
                                              << u"devices/comm2"_s << QVariant();
    QTest::newRow("bytes") << QByteArray("[monitor]\nmaximumLines=@ByteArray(500)\n") << u"monitor/maximumLines"_s
                           << QVariant();
    QTest::newRow("the same name in another group") << QByteArray("[other]\ncomm1=@ByteArray(x)\n[devices]\ncomm1=/dev/a\n")
                                                    << u"devices/comm1"_s << QVariant(u"/dev/a"_s);
    // A damaged group line: QSettings may read the list below as devices/comm2.
    QTest::newRow("a list under a damaged group")
        << QByteArray("[devices]\xf6\xa5omm1=A\ncomm2=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\ncomm3=/dev/b\n")
        << u"devices/comm3"_s << QVariant();
    QTest::newRow("number") << QByteArray("[monitor]\nmaximumLines = 5000\n") << u"monitor/maximumLines"_s
                            << QVariant(u"5000"_s);
    QTest::newRow("not there") << QByteArray("[view]\nexplain=true\n") << u"devices/comm4"_s << QVariant();
}

void TestPlainSetting::values()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"cardtool.conf"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    const QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(PlainSettingValue(settings, key), value);
    // The remembered devices go the same way.
    if (key.startsWith(u"devices/comm"_s)) {
        QSettings writable(path, QSettings::IniFormat);
        DeviceMemory memory(writable);
        QCOMPARE(memory.device(key.right(1).toInt()), value.toString());
    }
}

QTEST_GUILESS_MAIN(TestPlainSetting)
#include "tst_plainsetting.moc"
