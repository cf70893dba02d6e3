#include "core/messagereporter.h"

#include <QDebug>

namespace {

class LogReporter : public MessageReporter {
public:
    void reportFailure(const QString &description) override
    {
        qWarning().noquote() << "Warning:" << description;
    }
    void reportNotice(const QString &title, const QString &text) override
    {
        qWarning().noquote() << title + QLatin1String(":") << text;
    }
};

LogReporter logReporter;
// Each thread has its own: the window's thread its boxes, each unit of an
// unattended run the record of its own step.
thread_local MessageReporter *current = &logReporter;

} // namespace

MessageReporter *installMessageReporter(MessageReporter *reporter)
{
    MessageReporter *previous = current;
    current = reporter ? reporter : &logReporter;
    return previous == &logReporter ? nullptr : previous;
}

void ReportFailure(const QString &description)
{
    current->reportFailure(description);
}

void ReportError(const std::exception &error)
{
    // Errors of this tool carry their description as UTF-8.
    current->reportFailure(QString::fromUtf8(error.what()));
}

void ReportNotice(const QString &title, const QString &text)
{
    current->reportNotice(title, text);
}
