#include "monitorlog.h"

#include "convertcode.h"
#include "messagereporter.h"
#include "monitorpane.h"

#include <QList>

#include <exception>

namespace SoftInfo {
const char SoftTitle[] = "Tamrel RVK/TQL/PJD/WY series product demo software";
const char SoftVersion[] = "Version 0.6 Beta";
const char SoftDate[] = "06/28/2000";
}

namespace {

const QByteArray lineBreak("\r\n");

QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}

} // namespace

MonitorLog::MonitorLog(MonitorPane &pane) : m_pane(pane) {}

// Runs one action of ShowMonitor. When it fails, the monitor is emptied and the
// action tried once more; a second failure means the pane cannot take the line
// even when empty, so the write ends there instead of trying forever.
template <typename Action>
bool MonitorLog::runAction(Action action)
{
    try {
        action();
        return true;
    } catch (const std::exception &) {
    }
    try {
        m_pane.replaceAll(QByteArray());
        action();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void MonitorLog::ShowMonitor(const QByteArray &Source, const QByteArray &Mode)
{
    QByteArray line;
    if (Mode.isEmpty()) {
        // A note is written as it is, so CR LF inside it starts new lines.
        if (!runAction([&] { line = lineBreak + Source; }))
            return;
    } else {
        bool ascii = false;
        if (!runAction([&] { ascii = m_pane.isAsciiSelected(); }))
            return;
        if (!runAction([&] {
                line = lineBreak + Mode + ConvertCode(Source, ascii ? QByteArray("ASCII") : QByteArray("HEX"));
            }))
            return;
    }
    // The length, not the text: appending must not cost more as the monitor fills.
    if (!runAction([&] { m_pane.setCaretPosition(m_pane.textLength()); }))
        return;
    runAction([&] { m_pane.insertAtCaret(line); });
}

void MonitorLog::showAsciiBanner()
{
    ShowMonitor(asciiBanner(), QByteArray());
}

void MonitorLog::showHexBanner()
{
    ShowMonitor(hexBanner(), QByteArray());
}

void MonitorLog::showAboutBanner()
{
    ShowMonitor(aboutBanner(), QByteArray());
}

void MonitorLog::clear()
{
    try {
        m_pane.replaceAll(QByteArray());
    } catch (const std::exception &error) {
        ReportFailure(QString::fromLocal8Bit(error.what()));
    }
}

QByteArray MonitorLog::asciiBanner()
{
    return QByteArray(12, '-') + "Next ASCII Mode" + QByteArray(16, '-');
}

QByteArray MonitorLog::hexBanner()
{
    return QByteArray(12, '-') + "Next HEX Mode" + QByteArray(17, '-');
}

QByteArray MonitorLog::aboutBanner()
{
    const QByteArray rule(42, '=');
    const QList<QByteArray> lines = {
        rule,
        blanks(3) + SoftInfo::SoftTitle,
        blanks(10) + SoftInfo::SoftVersion + "    Date:" + SoftInfo::SoftDate,
        blanks(8) + "All rights held by Tamrel" + blanks(3),
        blanks(8) + "RVK-2xx/RVK-3xx series" + blanks(7),
        blanks(8) + "TQL-2xx/TQL-3xx series" + blanks(7),
        blanks(8) + "FJ-6xx-3062/FJ-1xx-3062 series",
        blanks(8) + "WY-2xx series" + blanks(12),
        blanks(8) + "PJD-3xxN/6xxN series" + blanks(5),
        rule,
    };
    return lines.join(lineBreak);
}
