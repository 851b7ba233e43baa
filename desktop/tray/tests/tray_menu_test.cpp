/*
 * Checks the text rules behind the tray menu by calling three helpers directly with tables of
 * inputs and expected answers: how a project title becomes a label, how a clicked id becomes a row
 * index, and which wording the update item takes. No window or tray is set up, and the cases share
 * no state.
 */
#include "desktop/tray/tray_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace tessomar_desktop::tray {
namespace {

std::string repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The limit counts characters, not bytes: 24 three-byte characters stay whole, while 25 become 23
// plus the ellipsis, 24 again. A title of nothing but white space, the ideographic space included,
// takes the fallback; otherwise outer spaces stay.
TEST(TrayMenu, RecentLabelKeepsTwentyFourCharactersAndCutsLonger) {
  const struct {
    std::string title;
    std::string label;
  } cases[] = {
      {repeat("\u4e66", 24), repeat("\u4e66", 24)},
      {repeat("\u4e66", 25), repeat("\u4e66", 23) + "\u2026"},
      {repeat("a", 30), repeat("a", 23) + "\u2026"},
      {"   ", "untitled"},
      {"", "untitled"},
      {"\u3000\n", "untitled"},
      {" \u8bd7 ", " \u8bd7 "},
  };
  for (const auto& c : cases) EXPECT_EQ(recent_label(c.title, "untitled"), c.label) << c.title;
}

// Everything after the colon must be digits, so a sign, a space or a trailing letter yields no
// index.
TEST(TrayMenu, RecentIndexReadsOnlyADecimalNumber) {
  const struct {
    const char* id;
    std::optional<std::size_t> index;
  } cases[] = {
      {"recent:0", 0}, {"recent:3", 3},          {"recent:9", 9},          {"recent:", std::nullopt},
      {"recent:x", std::nullopt}, {"recent:1x", std::nullopt}, {"recent:-1", std::nullopt}, {"recent:+1", std::nullopt},
      {"recent_more", std::nullopt}, {"quit", std::nullopt}, {"recent: 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(recent_index(c.id), c.index) << c.id;
}

// Reading the flags from left to right, the first true one decides: busy with a build ready still
// says checking.
TEST(TrayMenu, UpdateLabelFollowsTheStateByPrecedence) {
  const struct {
    bool installed, busy, ready, found;
    std::string_view key;
  } cases[] = {
      {true, true, true, true, "settings.update_restart"},
      {false, true, true, true, "settings.update_checking"},
      {false, false, true, true, "settings.update_install"},
      {false, false, false, true, "settings.update_download"},
      {false, false, false, false, "tray.update"},
  };
  for (const auto& c : cases) EXPECT_EQ(update_label_key(c.installed, c.busy, c.ready, c.found), c.key) << c.key;
}

}  // namespace
}  // namespace tessomar_desktop::tray
