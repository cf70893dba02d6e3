#include "messagereporter.h"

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
MessageReporter *current = &logReporter;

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

void ReportNotice(const QString &title, const QString &text)
{
    current->reportNotice(title, text);
}
