/*
 * Reads and writes the view choices kept in the user's settings. Loading opens the store and hands
 * it to a reader that works on any QSettings. Saving writes only the three view options; the line
 * limit is read but not written here.
 */
#include "app/viewsettings.h"

#include "core/plainsetting.h"

#include <QSettings>

ViewSettings LoadViewSettings()
{
    const QSettings settings(QStringLiteral("cardtool"), QStringLiteral("cardtool"));
    return ReadViewSettings(settings);
}

ViewSettings ReadViewSettings(const QSettings &settings)
{
    ViewSettings view;
    view.options.timestamps = PlainSettingValue(settings, QStringLiteral("view/timestamps"), false).toBool();
    view.options.explain = PlainSettingValue(settings, QStringLiteral("view/explain"), false).toBool();
    view.options.controlNames = PlainSettingValue(settings, QStringLiteral("view/controlNames"), false).toBool();
    // The flag stays false for a missing key or text that is no number. Such values, and numbers
    // below 2, leave the default limit: "abc" and "1" are ignored, "2" is taken.
    bool number = false;
    const qlonglong lines = PlainSettingValue(settings, QStringLiteral("monitor/maximumLines")).toLongLong(&number);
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
