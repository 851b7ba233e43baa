#pragma once
// The command palette without widgets: the studio's 21 commands in palette order, why a command
// cannot run in a given state, and the palette's grouped rows with the highlight's moves over the
// rows that can run. The window's state comes in as `CmdFacts`; nothing here reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_desktop::palette {

// A command's identity everywhere: table rows, palette rows, dispatch.
enum class StudioCmd : std::uint8_t {
  insert = 0,
  import_material = 1,
  open_project = 2,
  split = 3,
  merge = 4,
  book = 5,
  prev_card = 6,
  next_card = 7,
  snapshot = 8,
  find = 9,
  analyze = 10,
  ai = 11,
  preview = 12,
  focus = 13,
  delete_card = 14,
  home = 15,
  projects = 16,
  trash = 17,
  settings = 18,
  status = 19,
  keymap = 20,
};

enum class IconKind : std::uint8_t { svg = 0, glyph = 1 };

// One row of the command table. `icon` is an icon's resource path, or the characters of a glyph
// icon, the same in both interface languages. `cli_hint` is the companion command line the author
// may type to find the row; it is never shown or run. `legend_key` names the key-table row whose chord the row
// shows (empty: none).
struct CmdEntry {
  IconKind icon_kind;
  std::string_view icon;
  std::string_view label_key;
  std::string_view cli_hint;
  std::string_view legend_key;
  StudioCmd cmd;
};

inline constexpr std::size_t kStudioCmdCount = 21;
// In palette order, which differs from the value order.
extern const std::array<CmdEntry, kStudioCmdCount> kStudioCmds;

// A heading and the run [first, end) of table rows under it.
struct CmdGroupRun {
  std::string_view heading_key;
  std::size_t first;
  std::size_t end;
};
extern const std::array<CmdGroupRun, 6> kCmdGroups;

// Where the next or previous file card among the tree's visible rows lies from the edited card.
enum class Neighbour : std::uint8_t { found, none, hidden };

// The state the refusals read.
struct CmdFacts {
  bool writing = false;       // body mode with a file card of the list in the editor
  bool editing_file = false;  // a file card of the list is in the editor, whatever the mode
  bool focus_mode = false;
  bool analysis_shown = false;
  bool ai_shown = false;
  bool importing = false;
  bool opening_project = false;
  bool moving_storage = false;
  bool making_project = false;  // a folder being made a project: its job, progress or confirmation
  bool target_is_folder = false;  // a folder to combine: the one the wall shows, or the palette's target
  Neighbour previous = Neighbour::none;
  Neighbour next = Neighbour::none;
};

// The text key of why `cmd` cannot run now; none when it can.
std::optional<std::string_view> disabled_reason(StudioCmd cmd, const CmdFacts& facts);

// One row of the palette: a command (its table row), a card (its id) or the search of the typed
// words (the trimmed query, in the case typed).
struct CmdkRow {
  enum class Kind : std::uint8_t { cmd, card, body_search };
  Kind kind = Kind::cmd;
  std::size_t cmd_row = 0;
  std::string text;
  bool operator==(const CmdkRow&) const = default;
};
struct CmdkGroup {
  std::string_view heading_key;
  std::vector<CmdkRow> rows;
  bool operator==(const CmdkGroup&) const = default;
};

// The palette's groups for `query`: the cards found by title (`cards`, recent when the query is
// blank), then each command group's rows whose label in the current language (`label`) or
// companion line holds the query, ignoring case; then, when nothing of that can run and the query
// is not blank, the search of the typed words.
std::vector<CmdkGroup> palette_groups(std::string_view query, const std::vector<std::string>& cards,
                                      const std::function<std::string(std::string_view key)>& label,
                                      const CmdFacts& facts);

// Whether a row can run: cards and the search always; a command when it has no refusal.
bool row_runs(const CmdkRow& row, const CmdFacts& facts);
// The flat indexes (rows of all groups numbered in order) of the rows that can run, ascending.
std::vector<std::uint64_t> runnable_indexes(const std::vector<CmdkGroup>& groups, const CmdFacts& facts);
// The row at a flat index; null past the end.
const CmdkRow* row_at(const std::vector<CmdkGroup>& groups, std::uint64_t flat);
// Down or Up from `sel` over the runnable rows: the nearest one past it, else the last (Down) or the
// first (Up) one; none without runnable rows. The highlight never wraps.
std::optional<std::uint64_t> step_runnable(const std::vector<std::uint64_t>& runnable, std::uint64_t sel, bool down);
// The drawn list's item of a flat index: each group's heading is an item before its rows.
std::uint64_t list_item_of(const std::vector<CmdkGroup>& groups, std::uint64_t flat);

}  // namespace tessomar_desktop::palette
