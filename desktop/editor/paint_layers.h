#pragma once
// Where the painted layers of the writing column go, as plain numbers: the rule lines under the
// text lines and the focus masks that dim all but the caret's line. The widgets only paint what
// these answer.

#include <cstdint>
#include <optional>
#include <vector>

namespace tessomar_desktop::editor {

// The rules of a canvas `height` tall: the first at `first`, then one every `step`.
struct Rules {
  double first = 0;
  double step = 0;
  std::uint32_t count = 0;
  bool operator==(const Rules&) const = default;
};

// How far below its baseline a line's rule sits, as a share of the font size.
inline constexpr double kRuleBelowBaseline = 6.0 / 17.0;

// Rules sit 6/17 of the font size below each baseline and move with the scrolling: `baseline` is
// the baseline's offset inside a line box of `line_height`, `scroll` the editor's scroll offset.
// None when the line height is not positive.
Rules rules_for(double height, double font_size, double line_height, double baseline, double scroll);

// A rule colour's alpha as painted: lines are drawn thin, so the colour is made denser.
float rule_alpha(float alpha);

// The bands of the focus masks over a canvas `height` tall, from its top: solid above `fade_top`,
// fading in from `fade_top` to `clear_top`, clear to `clear_bottom`, fading out to `fade_bottom`,
// solid below.
struct MaskBands {
  double fade_top = 0;
  double clear_top = 0;
  double clear_bottom = 0;
  double fade_bottom = 0;
  bool operator==(const MaskBands&) const = default;
};

// The caret's top relative to the canvas and its height; none paints no mask.
std::optional<MaskBands> mask_bands(double height, std::optional<double> caret_top, double caret_height);

// The mask's opacity where it is solid.
inline constexpr float kMaskAlpha = 0.9f;

}  // namespace tessomar_desktop::editor
