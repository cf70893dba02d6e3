#include "app/viewsettings.h"

#include <QSettings>

ViewSettings LoadViewSettings()
{
    QSettings settings(QStringLiteral("cardtool"), QStringLiteral("cardtool"));
    ViewSettings view;
    view.options.timestamps = settings.value(QStringLiteral("view/timestamps"), false).toBool();
    view.options.explain = settings.value(QStringLiteral("view/explain"), false).toBool();
    view.options.controlNames = settings.value(QStringLiteral("view/controlNames"), false).toBool();
    bool number = false;
    const qlonglong lines = settings.value(QStringLiteral("monitor/maximumLines")).toLongLong(&number);
    if (number && lines >= 2)
        view.maximumLines = qsizetype(lines);
    return view;
}

void SaveViewOptions(const MonitorViewOptions &options)
{
    QSettings settings(QStringLiteral("cardtool"), QStringLiteral("cardtool"));
    settings.setValue(QStringLiteral("view/timestamps"), options.timestamps);
    settings.setValue(QStringLiteral("view/explain"), options.explain);
    settings.setValue(QStringLiteral("view/controlNames"), options.controlNames);
}
