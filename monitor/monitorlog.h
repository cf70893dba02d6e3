#pragma once

// The one way to write to the communication monitor: every block sent ("SD:")
// or received ("RD:") on a line of its own, in HEX or ASCII, and unmarked notes.

#include <QByteArray>

class MonitorPane;

// The window texts of the About banner and the window title.
namespace SoftInfo {
extern const char SoftTitle[];
extern const char SoftVersion[];
extern const char SoftDate[];
}

class MonitorLog {
public:
    explicit MonitorLog(MonitorPane &pane);

    // Writes CR LF and the line at the end of the monitor: the prefix and the
    // text converted by the current mode, or, with an empty prefix, the text as
    // it is. When the pane fails, it is emptied and the failed action repeated
    // once; a line that can never fit then ends the write.
    void ShowMonitor(const QByteArray &Source, const QByteArray &Mode);

    void showAsciiBanner();  // optASCII_Click
    void showHexBanner();    // optHEX_Click
    void showAboutBanner();  // menAboutSoftware_Click
    void clear();            // cmdClearMonitor_Click

    static QByteArray asciiBanner();
    static QByteArray hexBanner();
    static QByteArray aboutBanner();

private:
    template <typename Action>
    bool runAction(Action action);

    MonitorPane &m_pane;
};
