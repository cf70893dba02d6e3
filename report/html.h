#pragma once

// What every page of the reports shares: text made safe for HTML, and the
// page around the content, with its style inline and a policy that lets the
// page load nothing from anywhere, so that a report opened from a mail or a
// CI artifact never reaches out.

#include <QByteArray>
#include <QString>

namespace Html {

// Text as HTML character data or an attribute value: &, <, >, " and ' as
// entities; control characters (which no HTML text may hold) as U+FFFD.
QByteArray escape(const QString &text);
QByteArray escape(const QByteArray &latin1);

// A whole page: the title (escaped here), the body's HTML as it is.
QByteArray page(const QString &title, const QByteArray &body);

// "1.25 s", "312 ms", "2 h 03 min": a duration as people read it.
QString duration(qint64 ms);
// "12.5 %"
QString percent(qint64 part, qint64 whole);

} // namespace Html
