#include "core/plainsetting.h"

#include <QFile>
#include <QSettings>

namespace {

// Far beyond the few lines the tool writes.
constexpr qint64 MaxSettingsFileBytes = 1024 * 1024;

// How the file writes the key: "[group]" and "name=value", or "name=value"
// before any group (QSettings' [General]).
bool holdsTypedValue(const QByteArray &file, const QString &key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QByteArray group = slash < 0 ? QByteArray("General") : key.left(slash).toUtf8();
    const QByteArray name = key.mid(slash + 1).toUtf8();
    QByteArray current = "General";
    for (const QByteArray &rawLine : file.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || current != group || line.left(equals).trimmed() != name)
            continue;
        const QByteArray value = line.mid(equals + 1).trimmed();
        // "@@" is how QSettings writes a text that begins with "@".
        if (value.startsWith('@') && !value.startsWith("@@"))
            return true;
    }
    return false;
}

} // namespace

QVariant PlainSettingValue(const QSettings &settings, const QString &key, const QVariant &fallback)
{
    if (settings.format() == QSettings::NativeFormat || settings.format() == QSettings::IniFormat) {
        QFile file(settings.fileName());
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSettingsFileBytes)
                return fallback;
            const QByteArray text = file.read(MaxSettingsFileBytes + 1);
            // "@Variant(" is what builds values from claimed sizes. Where a
            // damaged line stands is not for this reading to guess (QSettings
            // may take it into another group): the file is not trusted at all.
            if (text.contains("@Variant(") || holdsTypedValue(text, key))
                return fallback;
        }
    }
    return settings.value(key, fallback);
}
