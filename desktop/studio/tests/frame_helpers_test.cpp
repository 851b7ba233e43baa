/*
 * Checks the studio's layout arithmetic and the wording of its headers, status line and messages.
 * No window or app is built: each test hands plain values to the functions and compares what comes
 * back, mostly from tables of cases. The toolbar test feeds the result of studio_layout on to
 * toolbar_compact, so it depends on the layout rules the first test pins down. The texts depend on
 * the global language flag, which the stitch test switches and puts back.
 */
#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/stitch_text.h"

namespace tessomar_desktop::studio {
namespace {

// Unless a case sets it, the sidebar counts 248 and the rail 76, so a 1240 window leaves 1240 − 76
// − 248 = 916 for the column.
TEST(StudioLayout, ContentWidthFollowsSidebarPanelAndFocus) {
  // panel names the panel chosen even when it floats; panel_width is then 0, because a floating
  // panel takes no room from the column.
  struct Case {
    const char* name;
    LayoutInput in;
    RightPanel panel;
    double panel_width;
    bool floats;
    double content;
  };
  // The cases sit on both sides of each limit. At 1414 the column has 1090, and 1090 − 330 is
  // exactly 760, so analysis still docks. At 1500 it has 1176, and the reference card at its cap
  // of 330 leaves 846.
  const Case cases[] = {
      {"plain", {.viewport_width = 1240}, RightPanel::none, 0, false, 916},
      // 916 − 330 < 760: the analysis panel floats and takes nothing.
      {"analysis floats", {.viewport_width = 1240, .analysis_open = true}, RightPanel::analysis, 0, true, 916},
      {"analysis docks at 760", {.viewport_width = 1414, .analysis_open = true}, RightPanel::analysis, 330, false, 760},
      {"collapsed sidebar", {.viewport_width = 1240, .sidebar_collapsed = true}, RightPanel::none, 0, false, 1164},
      {"focus is the whole window",
       {.viewport_width = 1240, .focus_mode = true, .analysis_open = true},
       RightPanel::none,
       0,
       false,
       1240},
      // W − 76 − S = 1000: 240 is raised to 260.
      {"reference raised", {.viewport_width = 1324, .reference_shown = true}, RightPanel::reference, 260, false, 740},
      {"reference capped", {.viewport_width = 1500, .reference_shown = true}, RightPanel::reference, 330, false, 846},
      {"ai raised", {.viewport_width = 1324, .ai_panel_open = true}, RightPanel::ai, 280, false, 720},
      // Only one panel, by priority.
      {"analysis before reference",
       {.viewport_width = 1240, .analysis_open = true, .reference_shown = true, .ai_panel_open = true},
       RightPanel::analysis,
       0,
       true,
       916},
      {"reference before ai",
       {.viewport_width = 1324, .reference_shown = true, .ai_panel_open = true},
       RightPanel::reference,
       260,
       false,
       740},
      // 720 − 76 − 280 leaves 364 beside the assistant.
      {"ai docks beside a collapsed sidebar", {.viewport_width = 720, .sidebar_collapsed = true, .ai_panel_open = true},
       RightPanel::ai, 280, false, 364},
      // 720 − 76 − 248 − 280 would leave 116: the assistant floats.
      {"ai floats in the smallest window", {.viewport_width = 720, .ai_panel_open = true}, RightPanel::ai, 0, true, 396},
      {"reference floats in the smallest window", {.viewport_width = 720, .reference_shown = true}, RightPanel::reference, 0,
       true, 396},
      // 1240 − 76 − 480 − 280 = 404 still leaves the column its least.
      {"ai docks beside the widest sidebar", {.viewport_width = 1240, .sidebar_width = 480, .ai_panel_open = true},
       RightPanel::ai, 280, false, 404},
      {"the widest sidebar narrows in the smallest window", {.viewport_width = 720, .sidebar_width = 480}, RightPanel::none, 0,
       false, kMainColumnLeast},
      {"the least sidebar keeps its width", {.viewport_width = 720, .sidebar_width = 200}, RightPanel::none, 0, false, 444},
  };
  // The name is printed with each failure, and EXPECT lets the remaining cases run. The widths are
  // compared exactly, which works because the expected ones are whole numbers.
  for (const Case& c : cases) {
    const Layout got = studio_layout(c.in);
    EXPECT_EQ(got.panel, c.panel) << c.name;
    EXPECT_EQ(got.panel_width, c.panel_width) << c.name;
    EXPECT_EQ(got.panel_floats, c.floats) << c.name;
    EXPECT_EQ(got.content_width, c.content) << c.name;
    // The rail, the sidebar, the column and a docked panel share the window out.
    if (!c.in.focus_mode) {
      // For the docked assistant at 1324 this is 76 + 248 + 720 + 280 = 1324. Focus mode is left
      // out, since its column alone is already the whole window.
      EXPECT_EQ(kRailWidth + got.sidebar + got.content_width + got.panel_width, c.in.viewport_width) << c.name;
      // Holds for floating panels too: 720 − 76 − 248 = 396 stays with the column under the
      // assistant.
      EXPECT_GE(got.content_width, kMainColumnLeast) << c.name;
    }
  }
}

// The width tested is the window less the sidebar and a docked panel; the rail's 76 is not taken
// off. The limit itself is not compact: 948 − 248 = 700 is false, 947 − 248 = 699 is true.
TEST(StudioLayout, ToolbarTurnsCompactBelow700IgnoringTheRail) {
  struct Case {
    LayoutInput in;
    bool compact;
  };
  const Case cases[] = {
      {{.viewport_width = 1000, .sidebar_width = 248}, false},  // 752
      {{.viewport_width = 1000, .sidebar_width = 320}, true},   // 680
      {{.viewport_width = 1000, .sidebar_collapsed = true, .sidebar_width = 320}, false},  // collapsed counts as 0
      {{.viewport_width = 948, .sidebar_width = 248}, false},  // exactly 700
      {{.viewport_width = 947, .sidebar_width = 248}, true},
      // A docked panel takes its width from the row: 1240 − 480 − 280 = 480.
      {{.viewport_width = 1240, .sidebar_width = 480, .ai_panel_open = true}, true},
      // A floating one takes none: 1240 − 248 = 992.
      {{.viewport_width = 1240, .sidebar_width = 248, .analysis_open = true}, false},
  };
  // The input goes through studio_layout first, so whether a panel docks or floats is settled
  // there and not by the case.
  for (const Case& c : cases) {
    EXPECT_EQ(toolbar_compact(studio_layout(c.in)), c.compact) << c.in.viewport_width << " " << c.in.sidebar_width;
  }
}

// A page's width is its pixels divided by the screen scale, held to the limit, and the height
// keeps the proportion: 1000 × 1400 on scale 2 gives 500 × 700, while 1500 on scale 2 would be 750
// and is cut to 660.
TEST(StudioLayout, TypesetPagesAreNeverDrawnWiderThanTheirPixels) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* name;
    double limit;
    Size size;
    double scale;
    ShownPage shown;
  };
  // A page of unknown size counts as 964 × 1361: on scale 2 that is 482 × 680.5, on scale 1 the
  // 964 is cut to 660 and the height shrinks with it. A scale of 0 must not be divided by; the
  // 2000 × 1000 page then takes the limit, 400 × 200.
  const Case cases[] = {
      {"1000 px on scale 2", 660, Size({1000, 1400}), 2, {500, 700}},
      {"1500 px on scale 2 meets the limit", 660, Size({1500, 1500}), 2, {660, 660}},
      {"1320 px on scale 1 meets the limit", 660, Size({1320, 1320}), 1, {660, 660}},
      {"unknown size on scale 1", 660, std::nullopt, 1, {660, 1361.0 * 660 / 964}},
      {"unknown size on scale 2", 660, std::nullopt, 2, {482, 680.5}},
      {"no scale keeps the limit", 400, Size({2000, 1000}), 0, {400, 200}},
  };
  // EXPECT_DOUBLE_EQ allows for the rounding in heights such as 1361 × 660 / 964.
  for (const Case& c : cases) {
    const ShownPage got = shown_page(c.limit, c.size, c.scale);
    EXPECT_DOUBLE_EQ(got.width, c.shown.width) << c.name;
    EXPECT_DOUBLE_EQ(got.height, c.shown.height) << c.name;
  }
}

TEST(StitchText, HeaderStatusLineNoticeAndMessage) {
  // The flag is global, so it is set back at the end; a test run later would otherwise get English
  // texts.
  i18n::EN = true;
  EXPECT_EQ(stitch_header_text(std::nullopt, std::nullopt).title, "the whole book");
  EXPECT_EQ(stitch_header_text(std::nullopt, std::string("Part one")).title, "\"Part one\" subtree");
  // A card with an empty title still wins over the folder: it reads as untitled and does not fall
  // back to "Part one".
  EXPECT_EQ(stitch_header_text(std::string(""), std::string("Part one")).title, "Untitled");
  EXPECT_EQ(stitch_header_text(std::string("Ch 1"), std::nullopt).title, "Ch 1");

  // Running comes before everything else: the skipped flag changes nothing while the count is
  // under way.
  EXPECT_EQ(stitch_line({.running = true, .skipped = true}), "counting…");
  EXPECT_EQ(stitch_line({}), i18n::trf("book.stitch_line", {{"words", "0"}, {"pages", "0"}}));
  EXPECT_EQ(stitch_line({.words = 12, .pages = 0, .truncated = true}),
            i18n::trf("book.stitch_line_truncated", {{"words", "12"}, {"pages", "0"}}));
  // With both flags set, skipped cards win over truncation and the partial wording is used.
  EXPECT_EQ(stitch_line({.words = 5, .pages = 2, .skipped = true, .truncated = true}),
            i18n::trf("book.stitch_line_partial", {{"words", "5"}, {"pages", "2"}}));

  // Names keep their order; a reason shared by two cards is told once, the empty one too.
  EXPECT_EQ(skipped_notice({{"B", "bad"}, {"A", ""}, {"C", "bad"}}),
            i18n::trf("book.skipped_cards", {{"n", "3"}, {"names", "B\u3001A\u3001C"}, {"why", "\uff1bbad"}}));

  // Running decides first. After that a file card looks only at truncated, and anything else only
  // at focused, which is why the fifth case is truncated and still gives the empty_whole key.
  struct Case {
    bool file_card, running, truncated, focused;
    std::string_view key;
  };
  const Case cases[] = {
      {true, true, true, false, "book.rendering"},   {false, true, false, true, "book.rendering"},
      {true, false, true, false, "book.too_large"},  {true, false, false, true, "book.render_failed"},
      {false, false, true, false, "book.empty_whole"}, {false, false, false, true, "book.empty_scope"},
  };
  for (const Case& c : cases) EXPECT_EQ(stitch_message_key(c.file_card, c.running, c.truncated, c.focused), c.key) << c.key;
  i18n::EN = false;
}

TEST(HeaderText, WallTitlesAndCrumbs) {
  const std::string untitled(i18n::tr("title.untitled"));
  // With no folder the project's title is the heading and there is no crumb line, which is nullopt
  // and not an empty string.
  EXPECT_EQ(wall_header_text("书", {}, std::nullopt), (HeaderText{std::nullopt, "书"}));
  EXPECT_EQ(wall_header_text(" \t", {}, std::nullopt), (HeaderText{std::nullopt, untitled}));
  // Inside a folder the project moves to the front of the crumbs, followed by the folders above in
  // order, and the folder's own name is the heading. The empty project title is replaced in the
  // crumbs as well.
  EXPECT_EQ(wall_header_text("", {"卷一", "第一章"}, std::string("场景")),
            (HeaderText{untitled + "\u3000/\u3000卷一\u3000/\u3000第一章", "场景"}));
  // A folder name of spaces alone counts as blank, yet the folder still exists, so the project
  // stays in the crumbs.
  EXPECT_EQ(wall_header_text("书", {}, std::string("  ")), (HeaderText{"书", untitled}));
}

}  // namespace
}  // namespace tessomar_desktop::studio
