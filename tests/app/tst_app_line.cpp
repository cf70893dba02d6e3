// "Comm 3" mapped on the command line to a pseudo-terminal: the window opens
// it through the real serial control, with the chosen settings.

#include "app/commandline.h"
#include "ui/frmmain.h"
#include "link/qtserialcontrol.h"
#include "tests/support/ptypair.h"
#include "tests/support/recordingboxes.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <termios.h>

using namespace Qt::StringLiterals;

// Each test gets a fresh pseudo-terminal, control and window from init(). The checks compare three
// views of one port: the control's state, the window's label and the speed set on the terminal
// itself.
class TestAppLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mappedPortOpens();
    void settingsReachTheLine();

private:
    // Gives null for an unknown name, and the tests trigger the result unchecked, so the names
    // must match the window's object names.
    QAction *entry(const QString &name) const { return window->findChild<QAction *>(name); }
    QString status() const { return window->findChild<QLabel *>(u"labCommStatus"_s)->text(); }
    speed_t lineSpeed() const;

    std::unique_ptr<PtyPair> pty;
    QString slavePath;
    std::unique_ptr<RecordingBoxes> reporter;
    std::unique_ptr<QtSerialControl> control;
    std::unique_ptr<frmMain> window;
};

void TestAppLine::init()
{
    pty = std::make_unique<PtyPair>();
    QVERIFY2(pty->isOpen(), qPrintable(pty->error()));
    pty->releaseSlave(); // the tool opens it by its path
    slavePath = pty->slavePath();

    CommandLine commandLine;
    // The slave's path is known only at run time, so the port mapping is built here and parsed
    // like a real command line.
    QCOMPARE(commandLine.parse({u"cardtool"_s, u"--port"_s, u"3="_s + slavePath}), CommandLine::Outcome::Run);
    reporter = std::make_unique<RecordingBoxes>();
    control = std::make_unique<QtSerialControl>(commandLine.options().portMap);
    window = std::make_unique<frmMain>(*control, *reporter);
}

void TestAppLine::cleanup()
{
    // Users go before what they use: the window holds references to the control and the reporter,
    // and the control may still have the pty's slave open.
    window.reset();
    control.reset();
    reporter.reset();
    pty.reset();
}

speed_t TestAppLine::lineSpeed() const
{
    // Asked through the master, which on a pseudo-terminal reports the settings the slave side
    // made. A failed call gives B0, which matches neither expected speed.
    termios settings {};
    if (::tcgetattr(pty->masterFd(), &settings) != 0)
        return B0;
    return ::cfgetospeed(&settings);
}

void TestAppLine::mappedPortOpens()
{
    // The suffix counts from zero, so _2 is Comm 3, the port mapped in init().
    entry(u"menCommNo_2"_s)->trigger();
    QVERIFY2(reporter->boxes.isEmpty(), qPrintable(reporter->boxes.value(0).text));
    QVERIFY(control->PortOpen());
    QCOMPARE(control->device(), slavePath);
    QCOMPARE(status(), u"Comm port status : opened\nComm 3 : 9600,e,7,1"_s);
    QCOMPARE(lineSpeed(), speed_t(B9600));
    QVERIFY(entry(u"menCommNo_2"_s)->isChecked());

    // Closing the window closes the port.
    window->close();
    QVERIFY(!control->PortOpen());
}

void TestAppLine::settingsReachTheLine()
{
    entry(u"menCommNo_2"_s)->trigger();
    QVERIFY(control->PortOpen());
    entry(u"menBaudrateValue_4"_s)->trigger(); // 19200: closed and opened again
    // Checked before the speed, so that a reopening that raised a message box fails here.
    QVERIFY(reporter->boxes.isEmpty());
    QVERIFY(control->PortOpen());
    QCOMPARE(lineSpeed(), speed_t(B19200));
    QCOMPARE(status(), u"Comm port status : opened\nComm 3 : 19200,e,7,1"_s);
}

// Supplies the QApplication that the window's widgets need before init() creates them.
QTEST_MAIN(TestAppLine)
#include "tst_app_line.moc"
