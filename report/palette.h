#pragma once

// The report's colours: the Okabe-Ito palette, which colour-blind readers
// tell apart and which prints in grey as distinct shades. Each result also
// has a shape or a word of its own, so no meaning rests on colour alone.

namespace Palette {

constexpr const char *Pass = "#009E73";     // bluish green
constexpr const char *Fail = "#D55E00";     // vermillion
constexpr const char *Flaky = "#E69F00";    // orange
constexpr const char *Skipped = "#999999";  // grey
constexpr const char *Lost = "#CC79A7";     // reddish purple
constexpr const char *Host = "#0072B2";     // blue: blocks the tool sent
constexpr const char *Unit = "#000000";     // black: blocks the unit sent
constexpr const char *Ink = "#222222";
constexpr const char *Faint = "#dddddd";

} // namespace Palette
