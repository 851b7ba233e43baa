/*
 * Shares the viewport width out between the rail, the sidebar, the main column and at most one
 * right-hand panel, using plain functions that keep no state. studio_layout subtracts from left to
 * right: the rail first, then the sidebar, then the panel if it docks. toolbar_compact and
 * page_width_px start from its result, so a change to the sharing reaches them too. shown_page
 * stands apart and fits one page image into a given width.
 */
#include "desktop/studio/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessomar_desktop::studio {

Layout studio_layout(const LayoutInput& in) {
  Layout out;
  // Focus mode leaves the sidebar and panel fields at their defaults, even when the input says a
  // panel is open.
  if (in.focus_mode) {
    out.studio_width = in.viewport_width;
    out.content_width = in.viewport_width;
    return out;
  }
  const double beside_rail = in.viewport_width - kRailWidth;
  // The sidebar gives way before the main column does. At a viewport of 660, 584 remain beside the
  // rail, so a sidebar of 248 shrinks to 224 and leaves 360; at 600 it stops at 200 and the column
  // gets 324.
  out.sidebar = in.sidebar_collapsed ? 0 : std::min(in.sidebar_width, std::max(kSidebarLeast, beside_rail - kMainColumnLeast));
  out.studio_width = beside_rail - out.sidebar;
  if (in.analysis_open) {
    out.panel = RightPanel::analysis;
    out.panel_own_width = 330;
    // With its fixed width of 330, this panel docks from a studio width of 1090 upwards.
    out.panel_floats = out.studio_width - out.panel_own_width < kContentRoom;
  } else if (in.reference_shown || in.ai_panel_open) {
    out.panel = in.reference_shown ? RightPanel::reference : RightPanel::ai;
    // This panel narrows before it floats. A studio width of 1050 gives it 290; at 900 the
    // reference card is held at 260 and still docks, leaving 640. It floats below 620, the
    // assistant below 640.
    out.panel_own_width = std::clamp(out.studio_width - kContentRoom, in.reference_shown ? 260.0 : 280.0, 330.0);
    out.panel_floats = out.studio_width - out.panel_own_width < kMainColumnLeast;
  }
  out.panel_width = out.panel_floats ? 0 : out.panel_own_width;
  out.content_width = out.studio_width - out.panel_width;
  return out;
}

bool toolbar_compact(const Layout& layout) { return layout.content_width + kRailWidth < kToolbarWideFrom; }

std::uint32_t page_width_px(const PageWidthInput& in) {
  const double available = studio_layout({.viewport_width = in.viewport_width,
                                          .focus_mode = in.focus_mode,
                                          .sidebar_collapsed = in.sidebar_collapsed,
                                          .sidebar_width = in.sidebar_width,
                                          .analysis_open = in.stats_open,
                                          .reference_shown = in.reference_shown,
                                          .ai_panel_open = in.ai_panel_open})
                               .content_width;
  const double px = std::round(std::clamp(available, 320.0, 660.0) * in.scale_factor);
  // Written as a negation so that NaN, which fails every comparison, also ends up as 1. Both
  // limits come before the cast, because converting a double outside the target's range is
  // undefined.
  if (!(px >= 1)) return 1;
  if (px >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(px);
}

ShownPage shown_page(double width_limit, std::optional<std::pair<std::uint32_t, std::uint32_t>> page_size, double scale) {
  const auto [pw, ph] = page_size.value_or(std::pair<std::uint32_t, std::uint32_t>{964, 1361});
  double width = width_limit;
  if (scale > 0) width = std::min(static_cast<double>(pw) / scale, width);
  // On a screen of scale 2, a page of 964 × 1361 is at most 482 wide and then 680.5 high. The
  // divisor is at least 1, so a page width of 0 does not divide by zero.
  return {width, static_cast<double>(ph) * width / std::max<double>(pw, 1)};
}

}  // namespace tessomar_desktop::studio
