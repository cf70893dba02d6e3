#pragma once

// A value of the user's settings file, read only when the file holds it as
// plain text. QSettings turns a value written as "@Variant(...)" or
// "@ByteArray(...)" into the type it names, taking sizes from the file as
// they stand: a damaged file of a hundred bytes can so ask for gigabytes.
// The tool writes only plain values (text, numbers, true/false): one of
// those typed forms under its keys is taken as not set, and a file that holds
// "@Variant(" anywhere gives no value at all.

#include <QString>
#include <QVariant>

class QSettings;

QVariant PlainSettingValue(const QSettings &settings, const QString &key, const QVariant &fallback = QVariant());
