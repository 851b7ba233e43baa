#pragma once
// The preference readings the window's look is built from: how each stored text becomes a layout
// value. Every reading falls back to its default on an absent key or a bad value; none fails.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/look/pref_reader.h"

namespace tessomar_desktop {

// The colour theme: exactly "night", "sepia" or "slate" chooses that theme, anything else paper.
enum class ThemeKind { paper, night, sepia, slate };
ThemeKind theme_from_pref(const std::optional<std::string>& value);

// The fixed steps of the prose layout, smallest first: text sizes in px, line heights as multiples
// of the text size, and widths of the text column in px.
inline constexpr std::array<float, 4> kProseSizes{15, 17, 19, 21};
inline constexpr std::array<float, 3> kProseLineHeights{1.5f, 1.7f, 2.0f};
inline constexpr std::array<float, 3> kProseWidths{560, 660, 780};

// The prose layout of the card text, snapped to its fixed steps.
struct ProseLayout {
  float font_size = 17;
  float line_height = 1.7f;
  float max_width = 660;

  // The height of one line of prose in pixels: the editor spaces its lines so, and the drawing ahead
  // of an open must space them alike.
  int line_slot() const { return static_cast<int>(std::lround(line_height * font_size)); }

  // Each value is clamped to its range and snapped to the nearest step; absent or not finite
  // gives the default.
  static ProseLayout from_prefs(std::optional<float> font_size, std::optional<float> line_height,
                      std::optional<float> max_width);
};

// True exactly when the stored text is the single character "1".
bool collapsed_from_pref(const std::optional<std::string>& value);
// A side bar width: the text as a 32-bit float clamped to 200..480; 248 when absent, unparsable,
// infinite or not a number.
float side_width_from_pref(const std::optional<std::string>& value);
// The stored text of a 32-bit float: the shortest decimal that reads back to the same value, with
// no exponent and no trailing ".0" (248 is "248", 312.5 is "312.5").
std::string float_pref_text(float value);
// The text as a finite 32-bit float, or nothing.
std::optional<float> finite_float_from_pref(const std::optional<std::string>& value);
// Rule lines are shown unless the stored text is exactly "0".
bool rule_lines_from_pref(const std::optional<std::string>& value);
// The typesetting template: the stored text unchanged, or "essay" when absent or blank.
std::string template_from_pref(const std::optional<std::string>& value);

}  // namespace tessomar_desktop
