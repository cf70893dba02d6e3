#pragma once

// How code below the window shows its message boxes. The main window installs
// a reporter that shows real boxes; tests install a recorder, so nothing below
// ui/ touches a widget and no test ever blocks on a box. The reporter is a
// hook in the manner of qInstallMessageHandler, one for each thread, so that
// engines on threads of their own report to their own recorders.

#include <QString>

#include <exception>

class MessageReporter {
public:
    virtual ~MessageReporter() = default;
    // The common failure box: the description, title "Warning", critical icon, OK.
    virtual void reportFailure(const QString &description) = 0;
    // An operator-facing notice with the exclamation icon and OK
    // ("Setting Error", "Communication Error").
    virtual void reportNotice(const QString &title, const QString &text) = 0;
};

// Installs the reporter and returns the one it replaces. nullptr restores the
// default, which writes the messages to the Qt log.
MessageReporter *installMessageReporter(MessageReporter *reporter);

void ReportFailure(const QString &description);
// The failure box for an error that ended a procedure: its description.
void ReportError(const std::exception &error);
void ReportNotice(const QString &title, const QString &text);
