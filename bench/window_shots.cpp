// Takes the README's pictures of the window: the simulated unit on a
// pseudo-terminal behind Comm 1, Explain on, a Write of 200 characters on
// the line, and the screen as it shows the window at its first size, at
// 800x600 and filling the screen. Run it under a real X server (xvfb-run -s
// "-screen 0 1600x1000x24" build/bench/window_shots docs): the pictures are
// the screen's own pixels, as `import -window root` takes them.

#include "core/catalogue.h"
#include "link/portmap.h"
#include "link/qtserialcontrol.h"
#include "sim/simulatedunit.h"
#include "ui/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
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
    settle(400);
    // The whole screen, as the X server has it.
    const QPixmap screen = window.screen()->grabWindow(0);
    const QRect frame = window.frameGeometry().intersected(screen.rect());
    return screen.copy(frame).save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QTextStream out(stdout);

    SimulatedUnit unit;
    QString error;
    if (!unit.start(&error)) {
        out << "window_shots: the simulated unit did not start: " << error << "\n";
        return 1;
    }
    PortMap map;
    map.setDevice(1, unit.devicePath());
    QtSerialControl control(map);
    frmMain window(control);
    window.setExitHandler([] {});
    window.show();
    settle(500);

    window.findChild<QAction *>(QStringLiteral("menExplain"))->trigger();
    window.findChild<QAction *>(QStringLiteral("menCommNo_0"))->trigger();
    auto *commands = window.findChild<QListWidget *>(QStringLiteral("lisCommands"));
    for (int row = 0; row < CatalogueSize; ++row)
        if (qstrcmp(Catalogue()[size_t(row)].text, "Write (first/second/third)") == 0)
            commands->setCurrentRow(row);
    QString data;
    for (int i = 0; data.size() < 200; ++i)
        data += QString::number(i % 10);
    window.findChild<QPlainTextEdit *>(QStringLiteral("txtWriteData"))->setPlainText(data.left(200));
    window.cmdSendCommand_Click();
    settle(1500);

    struct Shot {
        const char *file;
        QSize size; // empty: the screen's
    };
    const Shot shots[] = {
        {"window-first-size.png", window.layoutSize()},
        {"window-800x600.png", QSize(800, 600)},
        {"window-maximized.png", QSize()},
    };
    bool ok = true;
    for (const Shot &shot : shots) {
        const QRect screen = window.screen()->availableGeometry();
        window.move(screen.topLeft());
        window.resize(shot.size.isEmpty() ? screen.size() : shot.size.expandedTo(window.minimumSize()));
        const QString path = QDir(folder).filePath(QLatin1String(shot.file));
        const bool saved = shoot(window, path);
        ok = ok && saved;
        out << (saved ? "saved " : "could not save ") << path << " at " << window.width() << "x" << window.height()
            << "\n";
    }
    window.menPortClose_Click();
    return ok ? 0 : 1;
}
