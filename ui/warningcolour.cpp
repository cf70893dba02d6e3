/*
 * Finds a red that reads on the palette's base by measuring the contrast of the two and shifting
 * the red step by step.
 */
#include "ui/warningcolour.h"

#include <QPalette>

#include <cmath>

namespace {

qreal channel(qreal value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

qreal ContrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Equal colours give 1; white and black give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor WarningColour(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const bool dark = luminance(base) < 0.18;
    // A strong red, made darker (or lighter) until it reads on the base.
    QColor red = QColor::fromHsl(0, 200, dark ? 150 : 100);
    // The limit of 20 steps ends the search even where 4.5 is not reached; the last red is then
    // returned.
    for (int step = 0; step < 20 && ContrastRatio(red, base) < 4.5; ++step)
        red = dark ? red.lighter(108) : red.darker(108);
    return red;
}
