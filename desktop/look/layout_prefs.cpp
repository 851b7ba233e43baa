/*
 * Turns stored preferences into layout values, putting a default in place of anything absent or
 * unusable. Switches and themes are matched by exact text, and the side bar's width goes through a
 * strict number parser before it is clamped. The prose numbers arrive as floats and are snapped to
 * fixed steps. No state is kept between calls, so the readings can run in any order.
 */
#include "desktop/look/layout_prefs.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "common/utf8.h"

namespace tessomar_desktop {

namespace {

// Clamped into the steps' range, then the nearest step; of two as near, the smaller.
template <std::size_t N>
float snap(float v, const std::array<float, N>& steps) {
  v = std::clamp(v, steps.front(), steps.back());
  float best = steps.front();
  for (float s : steps) {
    // The strict comparison keeps the earlier step on a tie, so the steps must ascend: 18 among
    // 15, 17, 19 and 21 gives 17.
    if (std::fabs(s - v) < std::fabs(best - v)) best = s;
  }
  return best;
}

bool is_blank(std::string_view text) {
  return tessomar_common::utf8::trim(text).empty();
}

}  // namespace

ThemeKind theme_from_pref(const std::optional<std::string>& value) {
  if (value == "night") return ThemeKind::night;
  if (value == "sepia") return ThemeKind::sepia;
  if (value == "slate") return ThemeKind::slate;
  return ThemeKind::paper;
}

ProseLayout ProseLayout::from_prefs(std::optional<float> font_size, std::optional<float> line_height,
                       std::optional<float> max_width) {
  ProseLayout p;
  // Without the finite test a NaN would fail every comparison in snap and come out as the first
  // step, 15, instead of the default 17.
  if (font_size && std::isfinite(*font_size)) p.font_size = snap(*font_size, kProseSizes);
  if (line_height && std::isfinite(*line_height)) {
    p.line_height = snap(*line_height, kProseLineHeights);
  }
  if (max_width && std::isfinite(*max_width)) p.max_width = snap(*max_width, kProseWidths);
  return p;
}

bool collapsed_from_pref(const std::optional<std::string>& value) { return value == "1"; }

std::string float_pref_text(float value) {
  char buf[64];
  auto [end, err] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (err != std::errc()) return "0";
  return std::string(buf, end);
}

std::optional<float> finite_float_from_pref(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  // from_chars reads the plain decimal form only, whatever the process locale says.
  std::string_view text = *value;
  // from_chars takes no leading plus, so one is removed here; the next test then refuses "+-5",
  // which would otherwise read as -5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || (text.front() == '-' && value->front() == '+')) return std::nullopt;
  float f = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), f);
  // The end test refuses trailing text such as "248px", and the finite test refuses "inf" and
  // "nan", which from_chars accepts.
  if (err != std::errc() || end != text.data() + text.size() || !std::isfinite(f)) return std::nullopt;
  return f;
}

float side_width_from_pref(const std::optional<std::string>& value) {
  std::optional<float> f = finite_float_from_pref(value);
  return f ? std::clamp(*f, 200.0f, 480.0f) : 248.0f;
}

bool rule_lines_from_pref(const std::optional<std::string>& value) { return value != "0"; }

std::string template_from_pref(const std::optional<std::string>& value) {
  if (!value || is_blank(*value)) return "essay";
  return *value;
}

}  // namespace tessomar_desktop
