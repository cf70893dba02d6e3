/*
 * Returns the desktop's fixed font if it resolves to fixed pitch, else the first installed family
 * that does, else the desktop's font after all.
 */
#include "ui/fixedpitchfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

QFont FixedPitchFont()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    // QFontInfo tells of the font really matched; setFixedPitch is only a request.
    if (QFontInfo(fixed).fixedPitch())
        return fixed;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        QFont candidate = fixed;
        candidate.setFamilies({family});
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    return fixed;
}
