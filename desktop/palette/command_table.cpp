/*
 * Holds the palette's command rows and works out what it lists and where the highlight may go.
 * palette_groups builds the groups from the query, the cards and the state; the row functions then
 * share one flat numbering that counts rows across groups and skips headings. Whether a command
 * can run is decided in disabled_reason alone, which both the grouping and row_runs ask. Nothing
 * is remembered between calls, so a flat index is good only for the groups it was worked out from.
 */
#include "desktop/palette/command_table.h"

#include "common/utf8.h"

namespace tessomar_desktop::palette {

namespace {

namespace utf8 = tessomar_common::utf8;
using C = StudioCmd;
constexpr IconKind svg = IconKind::svg;
constexpr IconKind glyph = IconKind::glyph;

}  // namespace

// Position matters here: kCmdGroups cuts this table by index and CmdkRow::cmd_row stores an index,
// so adding or moving a row means adjusting the runs below. A row too few still compiles and
// leaves a last entry with empty texts and the command insert, whose value is 0.
const std::array<CmdEntry, kStudioCmdCount> kStudioCmds{{
    {svg, "icons/square-plus.svg", "cmdk.cmd_insert", "tessomar insert-at", "keymap.palette", C::insert},
    {svg, "icons/scissors.svg", "cmdk.cmd_split", "tessomar split", "", C::split},
    {svg, "icons/combine.svg", "cmdk.cmd_merge", "tessomar merge", "", C::merge},
    {svg, "icons/delete.svg", "cmdk.cmd_delete", "tessomar rm", "keymap.delete", C::delete_card},
    {svg, "icons/undo-2.svg", "cmdk.cmd_snapshot", "tessomar version save", "", C::snapshot},
    {svg, "icons/chart-pie.svg", "cmdk.cmd_analyze", "tessomar analyze", "keymap.analysis", C::analyze},
    {svg, "icons/eye.svg", "cmdk.cmd_preview", "", "keymap.preview", C::preview},
    {glyph, "◔", "cmdk.cmd_status", "tessomar status", "", C::status},
    {glyph, "✦", "cmdk.cmd_ai", "tessomar ai check", "", C::ai},
    {svg, "icons/maximize.svg", "cmdk.cmd_focus", "", "keymap.focus_mode", C::focus},
    {svg, "icons/book-open.svg", "cmdk.cmd_book", "tessomar compile", "keymap.mode_stitch", C::book},
    {svg, "icons/search.svg", "cmdk.cmd_find", "tessomar find", "", C::find},
    {svg, "icons/chevron-up.svg", "cmdk.cmd_prev_card", "", "keymap.prev_card", C::prev_card},
    {svg, "icons/chevron-down.svg", "cmdk.cmd_next_card", "", "keymap.next_card", C::next_card},
    {svg, "icons/inbox.svg", "cmdk.cmd_import", "tessomar import", "", C::import_material},
    {svg, "icons/folder.svg", "action.open_project", "tessomar open", "keymap.open_project", C::open_project},
    {svg, "icons/tessomar-home.svg", "nav.home", "", "", C::home},
    {svg, "icons/folder.svg", "nav.projects", "", "", C::projects},
    {glyph, "♻", "nav.trash", "", "", C::trash},
    {svg, "icons/settings.svg", "screen.settings", "", "", C::settings},
    {svg, "icons/keyboard.svg", "keymap.title", "", "", C::keymap},
}};

// The runs join end to end from 0 to 21. palette_groups walks only these runs, so a table row
// outside them would never be listed. For example {4, 8} takes snapshot, analyze, preview and
// status.
const std::array<CmdGroupRun, 6> kCmdGroups{{
    {"cmdk.group_write", 0, 4},
    {"cmdk.group_polish", 4, 8},
    {"cmdk.group_ai", 8, 9},
    {"cmdk.group_immerse", 9, 14},
    {"cmdk.group_material", 14, 15},
    {"cmdk.group_goto", 15, 21},
}};

// The first refusal that applies is the one given. The returned views point at string literals, so
// they outlive the call.
std::optional<std::string_view> disabled_reason(StudioCmd cmd, const CmdFacts& f) {
  // `ok` is what the command needs, which is why the busy facts are passed negated.
  const auto unless = [](bool ok, std::string_view key) { return ok ? std::nullopt : std::optional(key); };
  // A hidden neighbour gets the same words in both directions; only the lack of one is worded by
  // the caller's key.
  const auto neighbour = [](Neighbour n, std::string_view none_key) -> std::optional<std::string_view> {
    switch (n) {
      case Neighbour::found: return std::nullopt;
      case Neighbour::none: return none_key;
      case Neighbour::hidden: return "toast.card_hidden_for_nav";
    }
    return std::nullopt;
  };
  switch (cmd) {
    case C::insert: return unless(f.writing, "cmdk.need_card_insert");
    case C::import_material: return unless(!f.importing, "cmdk.import_busy");
    // The order of these checks picks the message: during an import and a storage move at once,
    // the import is named.
    case C::open_project:
      if (f.opening_project) return "cmdk.open_project_busy";
      if (f.importing) return "cmdk.import_busy";
      if (f.moving_storage) return "toast.migrating_storage";
      return unless(!f.making_project, "cmdk.init_busy");
    case C::split: return unless(f.writing, "cmdk.need_card_split");
    case C::merge: return unless(f.target_is_folder, "cmdk.need_folder_merge");
    case C::prev_card: return neighbour(f.previous, "cmdk.no_prev_card");
    case C::next_card: return neighbour(f.next, "cmdk.no_next_card");
    case C::snapshot: return unless(f.writing, "cmdk.need_card_snapshot");
    // Either fact is enough, so an analysis already shown keeps the command available with no file
    // card in the editor.
    case C::analyze: return unless(f.analysis_shown || f.editing_file, "cmdk.need_card_analyze");
    case C::ai:
      // Focus mode is for writing only, so the assistant is refused with the preview's words.
      if (f.focus_mode) return "cmdk.no_preview_in_focus";
      return unless(f.ai_shown || f.editing_file, "cmdk.need_card_ai");
    case C::preview:
      if (f.focus_mode) return "cmdk.no_preview_in_focus";
      return unless(f.writing, "cmdk.need_card_preview");
    case C::focus: return unless(f.writing, "cmdk.need_card_focus");
    case C::delete_card: return unless(f.writing, "cmdk.need_card_delete");
    case C::status: return unless(f.writing, "cmdk.need_card_status");
    // No state refuses these, so a blank query leaves something to run whatever the facts.
    case C::book:
    case C::find:
    case C::home:
    case C::projects:
    case C::trash:
    case C::settings:
    case C::keymap: return std::nullopt;
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler that
  // warns about unhandled enumerators can point out a new command.
  return std::nullopt;
}

std::vector<CmdkGroup> palette_groups(std::string_view query, const std::vector<std::string>& cards,
                                      const std::function<std::string(std::string_view key)>& label,
                                      const CmdFacts& facts) {
  // Two forms are kept: the lowered one for matching, and the trimmed one in the case typed for
  // the search row at the end.
  const std::string_view trimmed = utf8::trim(query);
  const std::string q = utf8::to_lower(trimmed);
  std::vector<CmdkGroup> out;
  bool runs = false;
  if (!cards.empty()) {
    // The cards are taken as given and not matched against the query here, so the caller must pass
    // those that suit it.
    CmdkGroup group{q.empty() ? "cmdk.group_recent" : "cmdk.group_cards", {}};
    for (const std::string& id : cards) group.rows.push_back({CmdkRow::Kind::card, 0, id});
    out.push_back(std::move(group));
    runs = true;
  }
  for (const CmdGroupRun& run : kCmdGroups) {
    CmdkGroup group{run.heading_key, {}};
    for (std::size_t i = run.first; i < run.end; ++i) {
      const CmdEntry& entry = kStudioCmds[i];
      // A plain substring match on either text: " MERGE " becomes "merge" and finds "tessomar
      // merge" even where the translated label lacks the word. Rows without a companion line can
      // be found by label only.
      const bool matches = q.empty() || utf8::to_lower(label(entry.label_key)).find(q) != std::string::npos ||
                           utf8::to_lower(entry.cli_hint).find(q) != std::string::npos;
      if (!matches) continue;
      group.rows.push_back({CmdkRow::Kind::cmd, i, {}});
      // Refused commands are still listed but do not count as runnable. A query that matches
      // nothing but split, typed outside writing, therefore gets the split row and the search row
      // after it.
      runs = runs || !disabled_reason(entry.cmd, facts);
    }
    // A group without matches is dropped, so no heading stands alone; list_item_of counts one
    // heading for each group kept.
    if (!group.rows.empty()) out.push_back(std::move(group));
  }
  if (!runs && !q.empty()) {
    out.push_back({"cmdk.group_fallback", {{CmdkRow::Kind::body_search, 0, std::string(trimmed)}}});
  }
  return out;
}

bool row_runs(const CmdkRow& row, const CmdFacts& facts) {
  // The kind has to be tested first: card and search rows carry cmd_row 0, which would otherwise
  // be judged as the insert command.
  return row.kind != CmdkRow::Kind::cmd || !disabled_reason(kStudioCmds[row.cmd_row].cmd, facts);
}

std::vector<std::uint64_t> runnable_indexes(const std::vector<CmdkGroup>& groups, const CmdFacts& facts) {
  std::vector<std::uint64_t> out;
  std::uint64_t flat = 0;
  for (const CmdkGroup& group : groups) {
    for (const CmdkRow& row : group.rows) {
      if (row_runs(row, facts)) out.push_back(flat);
      // Refused rows use up a number too. With three rows and the middle one refused, the result
      // is {0, 2}.
      ++flat;
    }
  }
  return out;
}

const CmdkRow* row_at(const std::vector<CmdkGroup>& groups, std::uint64_t flat) {
  for (const CmdkGroup& group : groups) {
    // `flat` is cut down to an index within the group as groups are passed: with groups of 2 and 3
    // rows, 3 becomes row 1 of the second. The pointer leads into `groups` and lasts only while
    // that is unchanged.
    if (flat < group.rows.size()) return &group.rows[flat];
    flat -= group.rows.size();
  }
  return nullptr;
}

// `sel` need not be runnable itself, but the list must be ascending. With {1, 4, 6}, Down from 2
// gives 4, Up from 2 gives 1, and Down from 6 stays at 6.
std::optional<std::uint64_t> step_runnable(const std::vector<std::uint64_t>& runnable, std::uint64_t sel, bool down) {
  if (runnable.empty()) return std::nullopt;
  if (down) {
    for (std::uint64_t i : runnable) {
      if (i > sel) return i;
    }
    return runnable.back();
  }
  for (auto it = runnable.rbegin(); it != runnable.rend(); ++it) {
    if (*it < sel) return *it;
  }
  return runnable.front();
}

std::uint64_t list_item_of(const std::vector<CmdkGroup>& groups, std::uint64_t flat) {
  std::uint64_t item = 0;
  for (const CmdkGroup& group : groups) {
    // The 1 is this group's own heading. With groups of 2 and 3 rows, flat index 3 passes three
    // items, becomes 1, and lands on item 3 + 1 + 1 = 5.
    if (flat < group.rows.size()) return item + 1 + flat;
    item += 1 + group.rows.size();
    flat -= group.rows.size();
  }
  // Past the end this is the number of items, one more than the last valid item.
  return item;
}

}  // namespace tessomar_desktop::palette
