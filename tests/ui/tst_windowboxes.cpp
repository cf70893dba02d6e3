// The app's message boxes: each is a modal box with one OK button, over the
// window it was given, with the title, icon and text of its kind.

#include "ui/windowboxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    bool onlyOk = false;
};

// Runs show() and answers the modal box it opens with OK, noting what it
// showed. The box is looked for at most boundMs; one still open then is
// closed, so that a box never holds the test.
QList<SeenBox> answerBoxes(const std::function<void()> &show, int boundMs = 5000)
{
    QList<SeenBox> seen;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (since.elapsed() > boundMs)
                poll.stop();
            return;
        }
        const QList<QAbstractButton *> buttons = box->buttons();
        seen.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget(),
                     buttons.size() == 1 && box->standardButton(buttons.first()) == QMessageBox::Ok});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
    poll.start();
    show();
    poll.stop();
    return seen;
}

} // namespace

class TestWindowBoxes : public QObject {
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void overTheWindowGivenLater();
};

void TestWindowBoxes::shown_data()
{
    QTest::addColumn<bool>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shownText");

    QTest::newRow("failure") << true << QString() << u"Cannot open /dev/ttyUSB0: Permission denied"_s
                             << u"Warning"_s << int(QMessageBox::Critical)
                             << u"Cannot open /dev/ttyUSB0: Permission denied"_s;
    QTest::newRow("notice") << false << u"Setting Error"_s << u"Comm port closed! Please open comm port."_s
                            << u"Setting Error"_s << int(QMessageBox::Warning)
                            << u"Comm port closed! Please open comm port."_s;
    // The two-line texts of the protocol break where they break on the line.
    QTest::newRow("notice of two lines")
        << false << u"Communication Error"_s << u"Communication Data Error. Data send overflow.\r\n[NAK] Received"_s
        << u"Communication Error"_s << int(QMessageBox::Warning)
        << u"Communication Data Error. Data send overflow.\n[NAK] Received"_s;
}

void TestWindowBoxes::shown()
{
    QFETCH(bool, failure);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QWidget window;
    window.show();
    WindowBoxes boxes(&window);
    const QList<SeenBox> seen = answerBoxes([&] {
        if (failure)
            boxes.showFailure(text);
        else
            boxes.showNotice(title, text);
    });
    QCOMPARE(seen.size(), 1);
    QTEST(seen[0].title, "shownTitle");
    QTEST(int(seen[0].icon), "icon");
    QTEST(seen[0].text, "shownText");
    QCOMPARE(seen[0].parent, &window);
    QVERIFY(seen[0].onlyOk);
}

void TestWindowBoxes::overTheWindowGivenLater()
{
    WindowBoxes boxes;
    QWidget window;
    window.show();
    boxes.openOver(&window); // as the app does once its window is made
    const QList<SeenBox> seen = answerBoxes([&] { boxes.showFailure(u"gone"_s); });
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].parent, &window);
}

QTEST_MAIN(TestWindowBoxes)
#include "tst_windowboxes.moc"
