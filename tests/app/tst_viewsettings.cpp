// What the tool remembers between runs: the View options and the monitor's
// line bound, in settings of the test's own.

#include "app/viewsettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// Checks what LoadViewSettings returns for an empty store, after SaveViewOptions, and after a raw
// value is written under the line bound's key. Test mode is switched on before the first QSettings
// is opened, and init() clears the store before every row, so no row sees another's values.
// Wherever no usable line bound is stored, 100000 is expected.
class TestViewSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QSettings(QStringLiteral("cardtool"), QStringLiteral("cardtool")).clear(); }
    void offWithoutSettings();
    void optionsRoundTrip_data();
    void optionsRoundTrip();
    void maximumLines_data();
    void maximumLines();
};

void TestViewSettings::offWithoutSettings()
{
    const ViewSettings view = LoadViewSettings();
    QVERIFY(!view.options.timestamps);
    QVERIFY(!view.options.explain);
    QCOMPARE(view.maximumLines, qsizetype(100000));
}

void TestViewSettings::optionsRoundTrip_data()
{
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<bool>("explain");
    QTest::newRow("timestamps") << true << false;
    QTest::newRow("explain") << false << true;
    QTest::newRow("both") << true << true;
    QTest::newRow("none") << false << false;
}

void TestViewSettings::optionsRoundTrip()
{
    QFETCH(bool, timestamps);
    QFETCH(bool, explain);
    SaveViewOptions({timestamps, explain});
    const ViewSettings view = LoadViewSettings();
    QCOMPARE(view.options.timestamps, timestamps);
    QCOMPARE(view.options.explain, explain);
    // Saving the two options must not disturb the line bound, which still loads as its default.
    QCOMPARE(view.maximumLines, qsizetype(100000));
}

void TestViewSettings::maximumLines_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qsizetype>("lines");
    QTest::newRow("a number") << QVariant(5000) << qsizetype(5000);
    QTest::newRow("a number as text") << QVariant(QStringLiteral("250000")) << qsizetype(250000);
    QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << qsizetype(100000);
    // A number that is too small is replaced by the default, not raised to some lowest allowed
    // value.
    QTest::newRow("too few") << QVariant(1) << qsizetype(100000);
}

void TestViewSettings::maximumLines()
{
    QFETCH(QVariant, stored);
    QFETCH(qsizetype, lines);
    // The temporary QSettings is destroyed at the end of this statement, which writes the value
    // out before LoadViewSettings reads it.
    QSettings(QStringLiteral("cardtool"), QStringLiteral("cardtool")).setValue(QStringLiteral("monitor/maximumLines"), stored);
    QCOMPARE(LoadViewSettings().maximumLines, lines);
}

QTEST_GUILESS_MAIN(TestViewSettings)
#include "tst_viewsettings.moc"
