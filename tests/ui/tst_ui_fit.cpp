// The window on the screens of the desktops it meets: small and large, at a
// scale factor of 1 and 2. CTest runs this program once per screen, giving
// the screen's size in CARDTOOL_TEST_SCREEN ("1024x768") and the scale in
// QT_SCALE_FACTOR; the offscreen platform then has one screen of that size.
// Whatever the screen, the window lies inside its available area, the
// status bar and its fields stay on it, and a maximized window gives the
// monitor the room.

#include "tests/support/fakeserialcontrol.h"
#include "tests/support/scriptedunit.h"
#include "tests/support/virtualclock.h"
#include "tests/support/virtualeventpass.h"
#include "core/messageboxes.h"
#include "ui/controltable.h"
#include "ui/frmmain.h"
#include "ui/monitorbox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every field of the status bar that shows lies inside the window, and one
// that does not fit is not shown half.
QString fieldOutside(const QMainWindow &window)
{
    const QRect inside = window.rect();
    for (const QLabel *field : window.statusBar()->findChildren<QLabel *>()) {
        if (!field->isVisible())
            continue;
        const QRect at(field->mapTo(&window, QPoint()), field->size());
        if (!inside.contains(at))
            return u"%1 at %2 outside %3"_s.arg(field->objectName(), describe(at), describe(inside));
        if (field->width() < field->minimumSizeHint().width())
            return u"%1 cut to %2 of %3"_s.arg(field->objectName()).arg(field->width()).arg(
                field->minimumSizeHint().width());
    }
    return QString();
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensInsideTheAvailableArea();
    void maximizedGivesTheMonitorTheRoom();

private:
    LogBoxes boxes; // as a window without its app's boxes would show them
    std::unique_ptr<FakeSerialControl> line;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<VirtualEventPass> pass;
    std::unique_ptr<frmMain> window;
};

void TestWindowFit::init()
{
    line = std::make_unique<FakeSerialControl>();
    clock = std::make_unique<VirtualClock>();
    pass = std::make_unique<VirtualEventPass>(*clock);
    window = std::make_unique<frmMain>(*line, boxes, clock.get(), pass.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWindowFit::cleanup()
{
    window.reset();
    pass.reset();
    clock.reset();
    line.reset();
}

void TestWindowFit::opensInsideTheAvailableArea()
{
    const QRect available = window->screen()->availableGeometry();
    const QRect outer = window->frameGeometry();
    const QString where = u"window %1 in %2 (layout %3x%4, scale %5)"_s.arg(describe(outer), describe(available))
                              .arg(window->layoutSize().width()).arg(window->layoutSize().height())
                              .arg(qEnvironmentVariable("QT_SCALE_FACTOR"));
    QVERIFY2(available.contains(outer), qPrintable(where));
    QVERIFY2(window->minimumSize().width() <= available.width()
                 && window->minimumSize().height() <= available.height(),
             qPrintable(where));
    // Centred in the available area where it is smaller than the area.
    QVERIFY2(qAbs(outer.center().x() - available.center().x()) <= 1 || outer.width() >= available.width() - 1,
             qPrintable(where));
    QVERIFY2(qAbs(outer.center().y() - available.center().y()) <= 1 || outer.height() >= available.height() - 1,
             qPrintable(where));
    // The status bar stands inside the window with every field whole.
    const QRect bar(window->statusBar()->mapTo(window.get(), QPoint()), window->statusBar()->size());
    QVERIFY2(window->rect().contains(bar), qPrintable(describe(bar) + u" outside "_s + describe(window->rect())));
    const QString outside = fieldOutside(*window);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));

    // Where the layout fits, the window has exactly its size; where it does
    // not, the client scrolls to every control.
    auto *area = window->findChild<QScrollArea *>(u"scrClient"_s);
    QVERIFY(area);
    const QSize layout = window->layoutSize();
    if (layout.width() <= available.width() && layout.height() + 40 <= available.height()) {
        QCOMPARE(window->size(), layout);
    } else {
        auto *status = window->findChild<QWidget *>(u"labCommStatus"_s);
        area->ensureWidgetVisible(status);
        const QRect shown(status->mapTo(area->viewport(), QPoint()), status->size());
        QVERIFY2(area->viewport()->rect().intersects(shown), qPrintable(describe(shown)));
        // Cut one way only: the window has the room for that way's bar, and
        // the client does not scroll the other way too.
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.get());
        const QSize frame = window->frameGeometry().size() - window->size();
        const QSize room = available.size() - frame;
        QCoreApplication::processEvents();
        if (layout.width() + bar <= room.width())
            QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(where));
        if (layout.height() + bar <= room.height())
            QVERIFY2(!area->verticalScrollBar()->isVisible(), qPrintable(where));
        // A little too short: the list, the write-data box and the monitor
        // give the height back, and the lines at the foot show whole.
        const int wider = layout.width() + bar <= room.width() ? bar : 0;
        if (layout.width() + wider <= room.width()
            && layout.height() - LayoutCompactHeight(window->layoutScale()) <= window->height()) {
            QVERIFY2(!area->verticalScrollBar()->isVisible(), qPrintable(where));
            for (const QString &name : {u"labMessage"_s, u"labCommStatus"_s, u"txtWriteData"_s}) {
                auto *line = window->findChild<QWidget *>(name);
                const QRect at(line->mapTo(area->viewport(), QPoint()), line->size());
                QVERIFY2(area->viewport()->rect().contains(at), qPrintable(name + u" at "_s + describe(at)));
            }
        }
    }
}

void TestWindowFit::maximizedGivesTheMonitorTheRoom()
{
    const QSize monitorBefore = window->monitorBox().size();
    window->showMaximized();
    const QRect available = window->screen()->availableGeometry();
    QTRY_VERIFY2_WITH_TIMEOUT(window->frameGeometry().size() == available.size(),
                              qPrintable(describe(window->frameGeometry()) + u" in "_s + describe(available)), 5000);
    QVERIFY(available.contains(window->frameGeometry()));
    const QString outside = fieldOutside(*window);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    // The monitor takes the growth; it never shrinks below its first size.
    const QSize monitorAfter = window->monitorBox().size();
    QVERIFY2(monitorAfter.width() >= monitorBefore.width() && monitorAfter.height() >= monitorBefore.height(),
             qPrintable(u"%1x%2 from %3x%4"_s.arg(monitorAfter.width()).arg(monitorAfter.height())
                            .arg(monitorBefore.width()).arg(monitorBefore.height())));
}

int main(int argc, char **argv)
{
    // One offscreen screen of the size asked for, at (0, 0).
    QTemporaryDir dir;
    const QByteArray size = qgetenv("CARDTOOL_TEST_SCREEN").isEmpty() ? QByteArray("1024x768")
                                                                        : qgetenv("CARDTOOL_TEST_SCREEN");
    const QList<QByteArray> sides = size.split('x');
    if (sides.size() != 2 || !dir.isValid())
        return 2;
    const QString config = dir.filePath(u"screens.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" + sides.at(0)
                      + R"(, "height": )" + sides.at(1) + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0
        || !file.flush())
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_fit.moc"
