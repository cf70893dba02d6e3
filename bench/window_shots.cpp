// Takes the README's pictures of the window: the simulated unit on a
// pseudo-terminal behind Comm 1, Explain on, a Write of 200 characters and a
// Read on the line, a trace recording, and the whole screen as the X server
// has it, once with the window at its first size and once maximized. Run it
// under a real X server with a window manager, at the screen size and scale
// factor wanted:
//     Xvfb :9 -screen 0 1024x768x24 & openbox &   (DISPLAY=:9)
//     QT_SCALE_FACTOR=2 build/bench/window_shots docs window-1024x768-scale2
// writes docs/window-1024x768-scale2-first-size.png and ...-maximized.png.
// With --dark the window has the dark Fusion palette (first size only).

#include "core/catalogue.h"
#include "core/messageboxes.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "sim/simulatedunit.h"
#include "ui/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool shoot(QWidget &window, const QString &path)
{
    settle(600);
    // The whole screen, so that anything outside it would show as missing.
    return window.screen()->grabWindow(0).save(path);
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

void choose(QListWidget *commands, const char *entry)
{
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, entry) == 0)
            commands->setCurrentRow(row);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    const QString folder = args.value(0, QStringLiteral("docs"));
    const QString prefix = args.value(1, QStringLiteral("window"));
    QTextStream out(stdout);
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }

    SimulatedUnit unit;
    QString error;
    if (!unit.start(&error)) {
        out << "window_shots: the simulated unit did not start: " << error << "\n";
        return 1;
    }
    PortMap map;
    map.setDevice(1, unit.devicePath());
    QtSerialControl control(map);
    LogBoxes boxes;
    frmMain window(control, boxes);
    window.setExitHandler([] {});
    window.show();
    settle(800);

    window.findChild<QAction *>(QStringLiteral("menExplain"))->trigger();
    window.findChild<QAction *>(QStringLiteral("menCommNo_0"))->trigger();
    QTemporaryDir traces;
    window.recordTrace(traces.filePath(QStringLiteral("bring-up-bench-3.jsonl")));
    auto *commands = window.findChild<QListWidget *>(QStringLiteral("lisCommands"));
    choose(commands, "Write (first/second/third)");
    QString data;
    for (int i = 0; data.size() < 200; ++i)
        data += QString::number(i % 10);
    window.findChild<QPlainTextEdit *>(QStringLiteral("txtWriteData"))->setPlainText(data.left(200));
    window.cmdSendCommand_Click();
    settle(1500);
    choose(commands, "Read");
    window.cmdSendCommand_Click();
    settle(1000);

    bool ok = true;
    const auto take = [&](const QString &name) {
        const QString path = QDir(folder).filePath(prefix + name);
        const bool saved = shoot(window, path);
        ok = ok && saved;
        const QRect screen = window.screen()->availableGeometry();
        // At a scale above 1 the frame's odd physical pixel rounds up to one logical pixel.
        const QRect outer = window.frameGeometry().adjusted(0, 0, window.devicePixelRatio() > 1 ? -1 : 0,
                                                            window.devicePixelRatio() > 1 ? -1 : 0);
        out << (saved ? "saved " : "could not save ") << path << ": window " << outer.x() << "," << outer.y()
            << " " << outer.width() << "x" << outer.height() << " on " << screen.width() << "x" << screen.height()
            << " (scale " << window.devicePixelRatio() << ")" << (screen.contains(outer) ? "" : " OUTSIDE THE SCREEN")
            << "\n";
    };
    take(QStringLiteral("-first-size.png"));
    if (!dark) {
        window.showMaximized();
        settle(800);
        take(QStringLiteral("-maximized.png"));
    }
    window.stopRecordingTrace();
    window.menPortClose_Click();
    return ok ? 0 : 1;
}
