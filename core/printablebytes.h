#pragma once

// Bytes as a reader can see them: printable ASCII as it is, anything else as
// <1F>.

#include <QByteArray>
#include <QString>

QString printableBytes(const QByteArray &bytes);
