#include "desktop/studio/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessomar_desktop::studio {

Layout studio_layout(const LayoutInput& in) {
  Layout out;
  if (in.focus_mode) {
    out.studio_width = in.viewport_width;
    out.content_width = in.viewport_width;
    return out;
  }
  out.sidebar = in.sidebar_collapsed ? 0 : in.sidebar_width;
  out.studio_width = in.viewport_width - kRailWidth - out.sidebar;
  if (in.analysis_open) {
    out.panel = RightPanel::analysis;
    out.analysis_floats = out.studio_width - 330 < kContentRoom;
    out.panel_width = out.analysis_floats ? 0 : 330;
  } else if (in.reference_shown) {
    out.panel = RightPanel::reference;
    out.panel_width = std::clamp(out.studio_width - kContentRoom, 260.0, 330.0);
  } else if (in.ai_panel_open) {
    out.panel = RightPanel::ai;
    out.panel_width = std::clamp(out.studio_width - kContentRoom, 280.0, 330.0);
  }
  out.content_width = out.studio_width - out.panel_width;
  return out;
}

bool toolbar_compact(double viewport_width, bool sidebar_collapsed, double sidebar_width) {
  return viewport_width - (sidebar_collapsed ? 0 : sidebar_width) < kToolbarWideFrom;
}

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
  return {width, static_cast<double>(ph) * width / std::max<double>(pw, 1)};
}

}  // namespace tessomar_desktop::studio
