#pragma once
// Every keyboard shortcut of the application, described once: the bound table (installed as
// application-wide bindings), the legend-only table (keys a view handles itself, listed so the
// shortcut panel can show them) and the input table (the caret keys of every text input). The
// tables feed the key bindings at start-up, the shortcut panel and every chord a view shows beside
// a command.
//
// Keystrokes use the tables' own syntax: modifiers from "cmd", "ctrl", "alt", "shift", then the
// key, joined by "-". On Linux "cmd" is Ctrl, "ctrl" is Super and "alt" is Alt.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/app/app_types.h"

namespace tessomar_desktop::keys {

// Where a chord works; the shortcut panel heads its sections with these.
enum class KeyScope : std::uint8_t { global = 0, input = 1, tree = 2, menu = 3, studio = 4, outline = 5, system = 6 };

// A row that belongs to no item of the card menu.
inline constexpr std::uint8_t kNoNodeAction = 21;

struct KeyRow {
  std::string_view keystroke;
  // The short action name ("SaveCard"); empty in the legend-only table; in the input table the
  // text input's own action.
  std::string_view action;
  // The text key of the row's description, always "keymap.*".
  std::string_view legend;
  // The card-menu item (a `NodeAction` value) that shows this chord, or kNoNodeAction.
  std::uint8_t node_action;
  KeyScope scope;
  // A group number kept with every row; nothing groups by it.
  std::uint8_t category;
};

std::span<const KeyRow> bound_rows();
std::span<const KeyRow> legend_rows();
std::span<const KeyRow> input_rows();
// The three tables in their order: bound, legend-only, input.
std::array<std::span<const KeyRow>, 3> all_tables();

// The quick-write window's chord, which works even when the application is not in front: the tray
// asks the desktop for it and the shortcut panel shows it, both from this one keystroke.
inline constexpr std::string_view kQuickNoteKeystroke = "cmd-alt-n";

// A keystroke taken apart: which modifiers it holds and the key's own name ("n", "up").
struct KeystrokeParts {
  bool cmd = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  std::string_view key;
};
KeystrokeParts split_keystroke(std::string_view keystroke);

// The keystroke as the author reads it on Linux: "cmd-shift-t" is "Ctrl+Shift+T", "ctrl-cmd-f" is
// "Ctrl+Super+F". Modifiers come in one fixed order whatever the keystroke's order; empty for an
// empty keystroke.
std::string chord_text(std::string_view keystroke);
// The chord of the first row (bound, legend-only, then input table) whose legend is `legend`.
std::optional<std::string> chord_for_legend(std::string_view legend);
// The chord the card menu shows beside an item; none for items without one.
std::optional<std::string> chord_for_node_action(NodeAction action);

// The shortcut panel's sections in their order, each a scope with its heading key.
struct ScopeSection {
  KeyScope scope;
  std::string_view heading;
};
std::span<const ScopeSection> panel_sections();

}  // namespace tessomar_desktop::keys
