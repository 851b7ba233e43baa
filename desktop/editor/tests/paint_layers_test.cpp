#include "desktop/editor/paint_layers.h"

#include <gtest/gtest.h>

namespace tessomar_desktop::editor {
namespace {

TEST(PaintLayers, RulesFollowTheBaselineAndTheScroll) {
  // 17 px font, line box 28.9 px, baseline at 21: the first rule 6 px under the baseline.
  const Rules still = rules_for(300, 17, 28.9, 21, 0);
  EXPECT_NEAR(still.first, 27, 1e-9);
  EXPECT_EQ(still.count, 10u);
  // Scrolled by a fraction of a line: the rules move with the text and the first stays within a line.
  const Rules scrolled = rules_for(300, 17, 28.9, 21, -10);
  EXPECT_NEAR(scrolled.first, 17, 1e-9);
  const Rules far = rules_for(300, 17, 28.9, 21, -1000);
  EXPECT_GE(far.first, 0);
  EXPECT_LT(far.first, 28.9);
  // Nothing without a line height, and nothing on a canvas shorter than the first rule.
  EXPECT_EQ(rules_for(300, 17, 0, 21, 0).count, 0u);
  EXPECT_EQ(rules_for(20, 17, 28.9, 21, 0).count, 0u);
}

TEST(PaintLayers, RuleAlphaIsDenserAndCapped) {
  EXPECT_FLOAT_EQ(rule_alpha(0.5f), 0.7f);
  EXPECT_FLOAT_EQ(rule_alpha(0.75f), 1.0f);
  EXPECT_FLOAT_EQ(rule_alpha(0.0f), 0.0f);
}

TEST(PaintLayers, MaskBandsAroundTheCaret) {
  struct Case {
    std::optional<double> caret_top;
    std::optional<MaskBands> bands;
  };
  const Case cases[] = {
      {200.0, MaskBands{168, 196, 229, 257}},  // middle: solid, fade, clear, fade, solid
      {0.0, MaskBands{0, 0, 29, 57}},          // at the top: nothing above the band
      {20.0, MaskBands{0, 16, 49, 77}},        // within 32 px: the upper fade starts at the top
      {480.0, MaskBands{448, 476, 500, 500}},  // at the bottom: nothing below
      {std::nullopt, std::nullopt},            // no caret: the editor stays undimmed
  };
  for (const Case& c : cases) EXPECT_EQ(mask_bands(500, c.caret_top, 25), c.bands);
}

}  // namespace
}  // namespace tessomar_desktop::editor
