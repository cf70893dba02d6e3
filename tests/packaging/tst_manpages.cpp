// Every option that a program's --help lists is described in its man page.

#include "tests/support/programrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The options of a --help text: "-h, --help", "--port <N=DEVICE>", ...
QStringList helpOptions(const QString &help)
{
    QStringList options;
    // An option stands right after an indent of exactly two spaces, so the deeper indented lines
    // of a wrapped description do not match. MultilineOption lets ^ match at each line and not
    // just at the start of the text.
    static const QRegularExpression line(u"^  (-\\w, )?(--[\\w-]+)"_s, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : line.globalMatch(help)) {
        // The short form is captured with its comma and space: "-h, " loses two characters and
        // becomes "-h".
        if (match.hasCaptured(1))
            options << match.captured(1).chopped(2);
        // The name ends at the first character that is neither a word character nor a hyphen, so
        // "--port <N=DEVICE>" gives "--port".
        options << match.captured(2);
    }
    return options;
}

// The man page as it reads: roff's escaped hyphens and font changes undone.
QString manText(const QString &path)
{
    QFile file(path);
    // An unreadable page gives an empty text, which optionsDescribed() reports with the page's
    // path.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(u"\\-"_s, u"-"_s);
    text.remove(QRegularExpression(u"\\\\f[BIRP]"_s));
    return text;
}

} // namespace

class TestManPages : public QObject {
    Q_OBJECT

private slots:
    void optionsDescribed_data();
    void optionsDescribed();
};

void TestManPages::optionsDescribed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("page");
    QTest::newRow("cardtool") << QStringLiteral(CARDTOOL_PROGRAM) << QStringList{u"--help"_s}
                              << QStringLiteral(MAN_DIR "/cardtool.1");
    // The subcommand has a help text of its own, but its options are looked up in the same page as
    // the program's.
    QTest::newRow("cardtool run") << QStringLiteral(CARDTOOL_PROGRAM) << QStringList{u"run"_s, u"--help"_s}
                                  << QStringLiteral(MAN_DIR "/cardtool.1");
    QTest::newRow("cardunit-sim") << QStringLiteral(CARDUNIT_SIM_PROGRAM) << QStringList{u"--help"_s}
                                  << QStringLiteral(MAN_DIR "/cardunit-sim.1");
}

void TestManPages::optionsDescribed()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, page);

    const ProgramResult run = ProgramRun::run(program, arguments, 60000);
    QCOMPARE(run.exitCode, 0);
    const QStringList options = helpOptions(run.out);
    // Without this check, a help text in another layout would yield no options and the test would
    // pass having compared nothing.
    QVERIFY2(options.contains(u"--help"_s), qPrintable(options.join(u' ')));

    const QString text = manText(page);
    QVERIFY2(!text.isEmpty(), qPrintable(page));
    // Gathers all the missing options, so that one run names them together.
    QStringList undescribed;
    for (const QString &option : options) {
        // An option stands as a word of its own: "--line" is not found inside "--line-x".
        const QRegularExpression word(u"(^|[^\\w-])"_s + QRegularExpression::escape(option) + u"($|[^\\w-])"_s,
                                      QRegularExpression::MultilineOption);
        // The hyphen counts as part of a word, so "-h" is not found inside "--help" either.
        if (!word.match(text).hasMatch())
            undescribed << option;
    }
    QVERIFY2(undescribed.isEmpty(), qPrintable(u"not in "_s + page + u": "_s + undescribed.join(u", "_s)));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
