#pragma once

// The desktop's fixed-pitch font, so that HEX pairs stand in columns. Where
// the font that the desktop names for it is not fixed pitch (fontconfig takes
// "Noto Sans Mono" for proportional, and it can become the system's fixed
// font once installed), the first installed family that is fixed pitch.

#include <QFont>

QFont FixedPitchFont();
