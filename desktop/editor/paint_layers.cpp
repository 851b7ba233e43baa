#include "desktop/editor/paint_layers.h"

#include <algorithm>
#include <cmath>

namespace tessomar_desktop::editor {

namespace {

// How far the band is kept clear above and below the caret, and how long the fade into it is.
constexpr double kBandMargin = 4;
constexpr double kFade = 28;

}  // namespace

Rules rules_for(double height, double font_size, double line_height, double baseline, double scroll) {
  if (!(line_height > 0)) return {};
  double off = std::fmod(font_size * kRuleBelowBaseline + baseline + scroll, line_height);
  if (off < 0) off += std::abs(line_height);
  if (height < off) return {off, line_height, 0};
  return {off, line_height, static_cast<std::uint32_t>(std::floor((height - off) / line_height)) + 1};
}

float rule_alpha(float alpha) { return std::clamp(alpha * 0.7f * 2.0f, 0.0f, 1.0f); }

std::optional<MaskBands> mask_bands(double height, std::optional<double> caret_top, double caret_height) {
  if (!caret_top) return std::nullopt;
  const double top = std::clamp(*caret_top - kBandMargin, 0.0, height);
  const double bottom = std::clamp(*caret_top + caret_height + kBandMargin, 0.0, height);
  return MaskBands{std::max(0.0, top - kFade), top, bottom, std::min(height, bottom + kFade)};
}

}  // namespace tessomar_desktop::editor
