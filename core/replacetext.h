#pragma once

#include <QByteArray>

// Every occurrence of search in text replaced by replacement, once each, from
// left to right; inserted text is never searched again. An empty search text
// leaves the text unchanged.
QByteArray ReplaceText(const QByteArray &text, const QByteArray &search, const QByteArray &replacement);
