#include "desktop/keys/key_tables.h"

#include <array>
#include <vector>

namespace tessomar_desktop::keys {

namespace {

using S = KeyScope;
constexpr std::uint8_t kNone = kNoNodeAction;

// Chords the Linux desktops keep for themselves are moved to the nearest free chord, the row
// otherwise as it was: Ctrl+Alt+arrows switch workspaces (GNOME, Xfce, Cinnamon, MATE), so the
// tree moves take Ctrl+Shift+arrows.
constexpr std::array<KeyRow, 32> kBound = {{
    {"cmd-s", "SaveCard", "keymap.save", kNone, S::global, 0},
    {"cmd-o", "OpenProject", "keymap.open_project", kNone, S::global, 0},
    {"cmd-r", "RefreshTree", "keymap.refresh", kNone, S::global, 0},
    {"cmd-n", "NewCard", "keymap.new_card", 0, S::global, 1},
    {"cmd-shift-n", "NewFolder", "keymap.new_folder", 1, S::global, 1},
    {"f2", "RenameNode", "keymap.rename", kNone, S::global, 1},
    {"delete", "DeleteNode", "keymap.delete", 19, S::global, 1},
    // A text input keeps Ctrl+Z for its own undo; elsewhere it takes back the last card operation
    // the toast offers to undo (a deletion, a move, a split).
    {"cmd-z", "Undo", "keymap.undo", kNone, S::global, 1},
    {"cmd-shift-up", "MoveNodeUp", "keymap.move_up", 7, S::global, 1},
    {"cmd-shift-down", "MoveNodeDown", "keymap.move_down", 8, S::global, 1},
    // Ctrl+Shift+Left and Right select by word in every text input, so the tree's level keys take
    // the brackets, which no text input claims: they work while the editor has the keyboard.
    {"cmd-[", "PromoteNode", "keymap.promote", 9, S::global, 1},
    {"cmd-]", "DemoteNode", "keymap.demote", 10, S::global, 1},
    {"cmd-i", "OpenPalette", "keymap.palette", kNone, S::global, 3},
    {"cmd-f", "Find", "keymap.find", kNone, S::global, 2},
    {"ctrl-f", "Find", "keymap.find_ctrl", kNone, S::global, 2},
    {"cmd-shift-f", "FindAll", "keymap.find_all", kNone, S::global, 2},
    {"cmd-?", "OpenCmd", "keymap.cmdk", kNone, S::global, 3},
    {"cmd-t", "OpenJump", "keymap.jump", kNone, S::global, 3},
    {"cmd-shift-t", "OpenOutline", "keymap.outline", kNone, S::global, 3},
    {"cmd-shift-[", "NavBack", "keymap.nav_back", kNone, S::global, 3},
    {"cmd-shift-]", "NavForward", "keymap.nav_forward", kNone, S::global, 3},
    {"tab", "TabKey", "keymap.tab", kNone, S::global, 3},
    {"shift-tab", "FocusPrev", "keymap.focus_prev", kNone, S::global, 3},
    {"escape", "EscKey", "keymap.escape", kNone, S::global, 3},
    {"cmd-1", "ModeWall", "keymap.mode_wall", kNone, S::global, 4},
    {"cmd-2", "ModeBody", "keymap.mode_body", kNone, S::global, 4},
    {"cmd-3", "ModeStitch", "keymap.mode_stitch", kNone, S::global, 4},
    {"cmd-/", "ToggleAnalysis", "keymap.analysis", kNone, S::global, 4},
    {"ctrl-cmd-f", "ToggleFocus", "keymap.focus_mode", kNone, S::global, 4},
    {"cmd-shift-p", "TogglePreview", "keymap.preview", kNone, S::global, 4},
    {"cmd-backslash", "CycleTheme", "keymap.theme", kNone, S::global, 4},
    {"cmd-shift-b", "ToggleSidebar", "keymap.sidebar", kNone, S::global, 4},
}};

// Super+Ctrl+Up and Down switch desktops on KDE Plasma, so the previous and next card take
// Alt+Up and Alt+Down, which no text input claims.
constexpr std::array<KeyRow, 15> kLegend = {{
    {"up", "", "keymap.tree_up", kNone, S::tree, 3},
    {"down", "", "keymap.tree_down", kNone, S::tree, 3},
    {"left", "", "keymap.tree_collapse", kNone, S::tree, 3},
    {"right", "", "keymap.tree_expand", kNone, S::tree, 3},
    {"space", "", "keymap.tree_open", kNone, S::tree, 3},
    {"enter", "", "keymap.tree_rename", 3, S::tree, 1},
    {"alt-up", "", "keymap.prev_card", kNone, S::studio, 3},
    {"alt-down", "", "keymap.next_card", kNone, S::studio, 3},
    {"up", "", "keymap.outline_up", kNone, S::outline, 3},
    {"down", "", "keymap.outline_down", kNone, S::outline, 3},
    {"enter", "", "keymap.outline_go", kNone, S::outline, 3},
    {kQuickNoteKeystroke, "", "keymap.quicknote", kNone, S::system, 0},
    {"up", "", "keymap.menu_up", kNone, S::menu, 3},
    {"down", "", "keymap.menu_down", kNone, S::menu, 3},
    {"enter", "", "keymap.menu_run", kNone, S::menu, 3},
}};

// Super+N (GNOME's notification focus), Super+P (display switching on GNOME and KDE) and Super+D
// (show the desktop on KDE and Ubuntu) belong to the desktop, so those three caret keys add Shift.
constexpr std::array<KeyRow, 6> kInput = {{
    {"ctrl-f", "MoveRight", "keymap.emacs_right", kNone, S::input, 5},
    {"ctrl-b", "MoveLeft", "keymap.emacs_left", kNone, S::input, 5},
    {"ctrl-shift-n", "MoveDown", "keymap.emacs_down", kNone, S::input, 5},
    {"ctrl-shift-p", "MoveUp", "keymap.emacs_up", kNone, S::input, 5},
    {"ctrl-shift-d", "Delete", "keymap.emacs_delete", kNone, S::input, 5},
    {"ctrl-k", "DeleteToEndOfLine", "keymap.emacs_kill", kNone, S::input, 5},
}};

constexpr std::array<ScopeSection, 7> kSections = {{
    {S::system, "keymap.scope.system"},
    {S::global, "keymap.scope.global"},
    {S::tree, "keymap.scope.tree"},
    {S::studio, "keymap.scope.studio"},
    {S::outline, "keymap.scope.outline"},
    {S::menu, "keymap.scope.menu"},
    {S::input, "keymap.scope.input"},
}};

std::string key_name(std::string_view key) {
  struct Named {
    std::string_view key;
    std::string_view shown;
  };
  // The space bar reads 空格 in both languages.
  static constexpr std::array<Named, 11> kNamed = {{
      {"right", "→"}, {"left", "←"}, {"down", "↓"}, {"up", "↑"}, {"backslash", "\\"}, {"space", "空格"},
      {"enter", "Enter"}, {"tab", "Tab"}, {"escape", "Esc"}, {"backspace", "Backspace"}, {"delete", "Delete"},
  }};
  for (const Named& n : kNamed) {
    if (n.key == key) return std::string(n.shown);
  }
  std::string shown(key);
  for (char& c : shown) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return shown;
}

}  // namespace

std::span<const KeyRow> bound_rows() { return kBound; }
std::span<const KeyRow> legend_rows() { return kLegend; }
std::span<const KeyRow> input_rows() { return kInput; }
std::array<std::span<const KeyRow>, 3> all_tables() { return {bound_rows(), legend_rows(), input_rows()}; }
std::span<const ScopeSection> panel_sections() { return kSections; }

KeystrokeParts split_keystroke(std::string_view keystroke) {
  KeystrokeParts parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = keystroke.find('-', start);
    if (dash == std::string_view::npos) break;
    const std::string_view piece = keystroke.substr(start, dash - start);
    parts.cmd = parts.cmd || piece == "cmd";
    parts.ctrl = parts.ctrl || piece == "ctrl";
    parts.alt = parts.alt || piece == "alt";
    parts.shift = parts.shift || piece == "shift";
    start = dash + 1;
  }
  parts.key = keystroke.substr(start);
  return parts;
}

std::string chord_text(std::string_view keystroke) {
  if (keystroke.empty()) return {};
  const KeystrokeParts parts = split_keystroke(keystroke);
  std::string out;
  for (const auto& [held, name] : {std::pair{parts.cmd, "Ctrl+"}, std::pair{parts.ctrl, "Super+"},
                                   std::pair{parts.alt, "Alt+"}, std::pair{parts.shift, "Shift+"}}) {
    if (held) out += name;
  }
  return out + key_name(parts.key);
}

std::optional<std::string> chord_for_legend(std::string_view legend) {
  for (std::span<const KeyRow> table : all_tables()) {
    for (const KeyRow& row : table) {
      if (row.legend == legend) return chord_text(row.keystroke);
    }
  }
  return std::nullopt;
}

std::optional<std::string> chord_for_node_action(NodeAction action) {
  const auto wanted = static_cast<std::uint8_t>(action);
  for (std::span<const KeyRow> table : all_tables()) {
    for (const KeyRow& row : table) {
      if (row.node_action == wanted) return chord_text(row.keystroke);
    }
  }
  return std::nullopt;
}

}  // namespace tessomar_desktop::keys
