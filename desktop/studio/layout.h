#pragma once
// The studio's widths, worked out from the window's viewport width and the panels the author asked
// for. One place, so the laid-out main column, the content area the wall and the stitch view fit
// themselves to, and the width previews render a page at never disagree.

#include <cstdint>
#include <optional>
#include <utility>

namespace tessomar_desktop::studio {

// The navigation rail beside the studio, in logical pixels.
inline constexpr double kRailWidth = 76;
// The room the content keeps beside a docked right-hand panel.
inline constexpr double kContentRoom = 760;
// Below this toolbar width the mode switch joins the left group.
inline constexpr double kToolbarWideFrom = 700;
// The least the main column (the toolbar, the content header and the text) keeps beside the rail,
// the sidebar and a docked panel: the compact toolbar and the content header with its controls on a
// line of their own (the wall's three buttons ask 347 px in English) stay whole in it, in either
// language. The sidebar narrows for it, down to its
// own least width, and a right-hand panel that would leave less floats over the column instead.
inline constexpr double kMainColumnLeast = 360;
// The sidebar's least width as laid out, the least an author can drag it to.
inline constexpr double kSidebarLeast = 200;

// The one right-hand panel shown beside the studio's main column, by priority.
enum class RightPanel : std::uint8_t { none, analysis, reference, ai };

struct LayoutInput {
  double viewport_width = 0;
  bool focus_mode = false;
  bool sidebar_collapsed = false;
  double sidebar_width = 248;
  bool analysis_open = false;
  bool reference_shown = false;
  bool ai_panel_open = false;
};

struct Layout {
  // The sidebar as laid out: 0 in focus mode and while collapsed; otherwise the author's width, made
  // narrower (not below kSidebarLeast) where it would leave the main column less than its least.
  double sidebar = 0;
  // The viewport less the rail and the sidebar; the whole viewport in focus mode.
  double studio_width = 0;
  RightPanel panel = RightPanel::none;
  // What the panel takes from the studio width; 0 for a floating panel.
  double panel_width = 0;
  // The panel floats over the main column at the frame's right edge instead of standing beside it:
  // the analysis panel when fewer than 760 px would stay beside it, the reference card and the
  // assistant when fewer than kMainColumnLeast would.
  bool panel_floats = false;
  // The panel's own width, docked or floating; 0 without a panel.
  double panel_own_width = 0;
  // The width the content area is laid out against.
  double content_width = 0;
};

Layout studio_layout(const LayoutInput& in);

// Whether the toolbar takes its compact form. The width it measures ignores the rail on purpose: it
// is the viewport less the sidebar and the docked panel as laid out.
bool toolbar_compact(const Layout& layout);

// What the preview page width depends on.
struct PageWidthInput {
  double viewport_width = 0;  // logical pixels
  bool focus_mode = false;
  bool sidebar_collapsed = false;
  double sidebar_width = 0;
  bool ai_panel_open = false;
  bool reference_shown = false;
  // The statistics (text analysis) panel.
  bool stats_open = false;
  double scale_factor = 1;
};
// The device-pixel width previews render a page at: the studio's content width (the width left
// beside the rail, the sidebar and the right-hand panel; the whole viewport in focus mode), clamped
// to 320..660 and scaled, rounded half away from zero, at least 1 and saturated to 32 bits.
std::uint32_t page_width_px(const PageWidthInput& in);

// The size a typeset page is drawn at, in logical pixels: at most `width_limit` wide, never wider
// than the image's own pixels at the window's `scale` (when above 0), and as tall as the page's
// proportion asks. A page of unknown size counts as 964 × 1361 pixels.
struct ShownPage {
  double width = 0;
  double height = 0;
  bool operator==(const ShownPage&) const = default;
};
ShownPage shown_page(double width_limit, std::optional<std::pair<std::uint32_t, std::uint32_t>> page_size, double scale);

}  // namespace tessomar_desktop::studio
