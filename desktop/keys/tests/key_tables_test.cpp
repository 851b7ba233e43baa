// The key tables as the author reads them: the Linux form of each chord, the chord a legend or a
// card-menu item shows, and the shortcut panel's sections.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/keys/key_tables.h"

namespace tessomar_desktop::keys {
namespace {

TEST(KeyTables, KeystrokesReadInTheLinuxForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cmd-shift-t", "Ctrl+Shift+T"},
      // The same modifiers in another order, or twice, read the same.
      {"shift-cmd-t", "Ctrl+Shift+T"},
      {"cmd-shift-cmd-t", "Ctrl+Shift+T"},
      {"ctrl-cmd-up", "Ctrl+Super+↑"},
      {"alt-ctrl-shift-cmd-x", "Ctrl+Super+Alt+Shift+X"},
      {"shift-tab", "Shift+Tab"},
      {"escape", "Esc"},
      // The space bar reads 空格 in both languages; Delete is the forward-delete key.
      {"space", "空格"},
      {"delete", "Delete"},
      {"backspace", "Backspace"},
      {"enter", "Enter"},
      {"f2", "F2"},
      {"cmd-?", "Ctrl+?"},
      {"cmd-shift-[", "Ctrl+Shift+["},
      {"cmd-backslash", "Ctrl+\\"},
      {"left", "←"},
      {"right", "→"},
      {"hyper-x", "X"},
      {"", ""},
  };
  for (const auto& [keystroke, shown] : cases) EXPECT_EQ(chord_text(keystroke), shown) << keystroke;
}

TEST(KeyTables, EveryRowShowsItsChordByItsLegend) {
  // Every row of the three tables, by legend: the chord the shortcut panel and the command palette
  // show. The moves, the previous/next card and three caret keys are the Linux chords.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"keymap.save", "Ctrl+S"},          {"keymap.open_project", "Ctrl+O"},  {"keymap.refresh", "Ctrl+R"},
      {"keymap.new_card", "Ctrl+N"},      {"keymap.new_folder", "Ctrl+Shift+N"}, {"keymap.rename", "F2"},
      {"keymap.delete", "Delete"},        {"keymap.undo", "Ctrl+Z"},
      {"keymap.move_up", "Ctrl+Shift+↑"}, {"keymap.move_down", "Ctrl+Shift+↓"},
      {"keymap.promote", "Ctrl+["},      {"keymap.demote", "Ctrl+]"},        {"keymap.palette", "Ctrl+I"},
      {"keymap.find", "Ctrl+F"},          {"keymap.find_ctrl", "Super+F"},    {"keymap.find_all", "Ctrl+Shift+F"},
      {"keymap.cmdk", "Ctrl+?"},          {"keymap.jump", "Ctrl+T"},          {"keymap.outline", "Ctrl+Shift+T"},
      {"keymap.nav_back", "Ctrl+Shift+["}, {"keymap.nav_forward", "Ctrl+Shift+]"}, {"keymap.tab", "Tab"},
      {"keymap.focus_prev", "Shift+Tab"}, {"keymap.escape", "Esc"},           {"keymap.mode_wall", "Ctrl+1"},
      {"keymap.mode_body", "Ctrl+2"},     {"keymap.mode_stitch", "Ctrl+3"},   {"keymap.analysis", "Ctrl+/"},
      {"keymap.focus_mode", "Ctrl+Super+F"}, {"keymap.preview", "Ctrl+Shift+P"}, {"keymap.theme", "Ctrl+\\"},
      {"keymap.sidebar", "Ctrl+Shift+B"},
      {"keymap.tree_up", "↑"},            {"keymap.tree_down", "↓"},          {"keymap.tree_collapse", "←"},
      {"keymap.tree_expand", "→"},        {"keymap.tree_open", "空格"},       {"keymap.tree_rename", "Enter"},
      {"keymap.prev_card", "Alt+↑"},      {"keymap.next_card", "Alt+↓"},      {"keymap.outline_up", "↑"},
      {"keymap.outline_down", "↓"},       {"keymap.outline_go", "Enter"},     {"keymap.quicknote", "Ctrl+Alt+N"},
      {"keymap.menu_up", "↑"},            {"keymap.menu_down", "↓"},          {"keymap.menu_run", "Enter"},
      {"keymap.emacs_right", "Super+F"},  {"keymap.emacs_left", "Super+B"},   {"keymap.emacs_down", "Super+Shift+N"},
      {"keymap.emacs_up", "Super+Shift+P"}, {"keymap.emacs_delete", "Super+Shift+D"}, {"keymap.emacs_kill", "Super+K"},
  };
  std::set<std::string> listed;
  for (const auto& [legend, shown] : rows) {
    EXPECT_EQ(chord_for_legend(legend), std::optional<std::string>(shown)) << legend;
    listed.insert(legend);
  }
  // The list above is every row: no row of the tables is missed.
  for (std::span<const KeyRow> table : all_tables()) {
    for (const KeyRow& row : table) EXPECT_TRUE(listed.count(std::string(row.legend))) << row.legend;
  }
  EXPECT_EQ(chord_for_legend("keymap.nothing_here"), std::nullopt);
}

TEST(KeyTables, CardMenuItemsShowTheirChords) {
  // Rename shows the tree's Enter, not F2, which belongs to no menu item.
  const std::vector<std::pair<NodeAction, std::optional<std::string>>> cases = {
      {NodeAction::NewChildCard, "Ctrl+N"},   {NodeAction::NewChildFolder, "Ctrl+Shift+N"},
      {NodeAction::Rename, "Enter"},          {NodeAction::MoveUp, "Ctrl+Shift+↑"},
      {NodeAction::MoveDown, "Ctrl+Shift+↓"}, {NodeAction::Promote, "Ctrl+["},
      {NodeAction::Demote, "Ctrl+]"},         {NodeAction::Delete, "Delete"},
      {NodeAction::RevealInFinder, std::nullopt}, {NodeAction::Split, std::nullopt},
      {NodeAction::Status, std::nullopt},     {NodeAction::ProjectSettings, std::nullopt},
  };
  for (const auto& [action, shown] : cases) {
    EXPECT_EQ(chord_for_node_action(action), shown) << static_cast<int>(action);
  }
}

TEST(KeyTables, ThePanelHasOneSectionPerScopeInItsOrder) {
  std::vector<KeyScope> order;
  for (const ScopeSection& s : panel_sections()) order.push_back(s.scope);
  EXPECT_EQ(order, (std::vector<KeyScope>{KeyScope::system, KeyScope::global, KeyScope::tree, KeyScope::studio,
                                           KeyScope::outline, KeyScope::menu, KeyScope::input}));
  EXPECT_EQ(panel_sections().front().heading, "keymap.scope.system");
  EXPECT_EQ(panel_sections().back().heading, "keymap.scope.input");
}

}  // namespace
}  // namespace tessomar_desktop::keys
