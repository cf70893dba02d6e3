#pragma once

// The colour of what went wrong (a failed step's line in the monitor, a
// refused Send, "not found"), derived from the palette so that it stands
// apart from the sent lines' link colour and reads on the palette's base in
// a light and in a dark palette alike: a red dark enough on a light base,
// light enough on a dark one.

#include <QColor>

class QPalette;

QColor WarningColour(const QPalette &palette);

// The contrast ratio of two colours (1 to 21), as accessibility guidelines
// measure it: 4.5 and more reads as text.
qreal ContrastRatio(const QColor &a, const QColor &b);
