// The command palette's table, refusals, rows and highlight moves, without widgets.

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/palette/command_table.h"

namespace tessomar_desktop::palette {
namespace {

using C = StudioCmd;

// Hands the table functions a row's text in the language set at the moment of the call, so the
// same query can match different rows depending on i18n::EN.
std::string label(std::string_view key) { return std::string(i18n::tr(key)); }

// Scope guard for tests that match English labels. It does not remember the earlier setting:
// leaving the scope sets EN to false whatever it was before, so guards must not be nested.
struct English {
  English() { i18n::EN = true; }
  ~English() { i18n::EN = false; }
};

// Each group's rows as the commands they run, headings first.
std::vector<std::pair<std::string, std::vector<C>>> shape(const std::vector<CmdkGroup>& groups) {
  // Cards and search rows carry no command, so a group holding only those comes out as its heading
  // with an empty list, as "cmdk.group_recent" does below. The order of groups and rows is kept,
  // which makes comparing two shapes a check of order too.
  std::vector<std::pair<std::string, std::vector<C>>> out;
  for (const CmdkGroup& g : groups) {
    std::vector<C> cmds;
    for (const CmdkRow& row : g.rows) {
      // cmd_row is a place in kStudioCmds, not the value of a StudioCmd, so the command has to be
      // read through the table.
      if (row.kind == CmdkRow::Kind::cmd) cmds.push_back(kStudioCmds[row.cmd_row].cmd);
    }
    out.push_back({std::string(g.heading_key), cmds});
  }
  return out;
}

TEST(CommandTable, EveryCommandOnceInItsGroup) {
  // Counted by enum value rather than by place in the table: a command listed twice shows as 2 and
  // a forgotten one as 0. Every value must lie below kStudioCmdCount, since it indexes the array
  // directly.
  std::array<int, kStudioCmdCount> seen{};
  for (const CmdEntry& entry : kStudioCmds) ++seen[static_cast<std::size_t>(entry.cmd)];
  for (std::size_t v = 0; v < kStudioCmdCount; ++v) EXPECT_EQ(seen[v], 1) << v;
  // The runs are half-open ranges that must tile the table: each starts where the one before
  // ended, none is empty, and the last ends at the table's size. A gap would leave a command
  // without a group, an overlap would list it in two.
  std::size_t next = 0;
  for (const CmdGroupRun& run : kCmdGroups) {
    EXPECT_EQ(run.first, next) << run.heading_key;
    EXPECT_LT(run.first, run.end) << run.heading_key;
    next = run.end;
  }
  EXPECT_EQ(next, kStudioCmdCount);
  // A key that comes back unchanged from tr counts as having no text. Only the language set at the
  // time is looked at.
  for (const CmdEntry& entry : kStudioCmds) EXPECT_NE(i18n::tr(entry.label_key), entry.label_key) << entry.label_key;
}

TEST(CommandTable, RefusalsInTheirOrder) {
  // The base for a card open in the editor: a file as the target and a card on either side, so
  // that a case built on it changes just the fact that should cause the refusal.
  CmdFacts writing;
  writing.writing = writing.editing_file = true;
  writing.previous = writing.next = Neighbour::found;
  writing.target_is_folder = false;
  CmdFacts wall;  // a file card left in the editor while the wall shows
  wall.editing_file = true;
  // The target is a folder although a file card is still in the editor, so merge is allowed on the
  // wall while insert, split and status are refused.
  wall.target_is_folder = true;
  struct Case {
    const char* what;
    C cmd;
    CmdFacts facts;
    // Empty when the command may run, otherwise the key of the message that says why not.
    std::optional<std::string_view> reason;
  };
  // Takes the facts by value, so a change made for one case does not leak into the others that
  // start from the same base.
  const auto with = [](CmdFacts f, auto change) {
    change(f);
    return f;
  };
  // Cases with two causes at once settle which reason wins: opening a project is named before an
  // import, and focus mode refuses the assistant even while its panel is shown. A shown analysis
  // panel, by contrast, lets analyze run with no card open.
  const Case cases[] = {
      {"insert while writing", C::insert, writing, std::nullopt},
      {"insert on the wall", C::insert, wall, "cmdk.need_card_insert"},
      {"split on the wall", C::split, wall, "cmdk.need_card_split"},
      {"status on the wall", C::status, wall, "cmdk.need_card_status"},
      {"merge on a file card", C::merge, writing, "cmdk.need_folder_merge"},
      {"merge on a folder", C::merge, wall, std::nullopt},
      {"analyze on the wall", C::analyze, wall, std::nullopt},
      {"analyze with nothing open", C::analyze, CmdFacts{}, "cmdk.need_card_analyze"},
      {"analyze with its panel shown", C::analyze, with(CmdFacts{}, [](CmdFacts& f) { f.analysis_shown = true; }), std::nullopt},
      {"ai on the wall", C::ai, wall, std::nullopt},
      {"ai with nothing open", C::ai, CmdFacts{}, "cmdk.need_card_ai"},
      {"ai in focus mode, panel shown", C::ai, with(writing, [](CmdFacts& f) { f.focus_mode = f.ai_shown = true; }),
       "cmdk.no_preview_in_focus"},
      {"preview in focus mode", C::preview, with(writing, [](CmdFacts& f) { f.focus_mode = true; }), "cmdk.no_preview_in_focus"},
      {"preview on the wall", C::preview, wall, "cmdk.need_card_preview"},
      {"open while importing", C::open_project, with(CmdFacts{}, [](CmdFacts& f) { f.importing = true; }), "cmdk.import_busy"},
      {"open while opening and importing", C::open_project,
       with(CmdFacts{}, [](CmdFacts& f) { f.importing = f.opening_project = true; }), "cmdk.open_project_busy"},
      {"open while the library moves", C::open_project, with(CmdFacts{}, [](CmdFacts& f) { f.moving_storage = true; }),
       "toast.migrating_storage"},
      {"open while a folder becomes a project", C::open_project,
       with(CmdFacts{}, [](CmdFacts& f) { f.making_project = true; }), "cmdk.init_busy"},
      {"import while importing", C::import_material, with(CmdFacts{}, [](CmdFacts& f) { f.importing = true; }),
       "cmdk.import_busy"},
      {"previous at the top", C::prev_card, with(writing, [](CmdFacts& f) { f.previous = Neighbour::none; }), "cmdk.no_prev_card"},
      {"next of a hidden card", C::next_card, with(writing, [](CmdFacts& f) { f.next = Neighbour::hidden; }),
       "toast.card_hidden_for_nav"},
      {"next with nothing open", C::next_card, with(CmdFacts{}, [](CmdFacts& f) { f.next = Neighbour::found; }), std::nullopt},
      {"stitch with nothing", C::book, CmdFacts{}, std::nullopt},
      {"keymap with nothing", C::keymap, CmdFacts{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(disabled_reason(c.cmd, c.facts), c.reason) << c.what;
}

TEST(CommandTable, GroupsForTheQuery) {
  // Must come before the cases: the row for a query of blanks calls palette_groups while the array
  // is being built, and label reads the language then.
  English english;
  CmdFacts nothing;  // no card open: only commands that need none can run
  struct Case {
    const char* query;
    std::vector<std::string> cards;
    std::vector<std::pair<std::string, std::vector<C>>> want;
    // The words as they should reach the search: trimmed, but with their case kept, so " Split\t"
    // gives "Split" although matching ignores case. Left out where no fallback row is expected.
    std::optional<std::string> search = std::nullopt;  // the fallback row's words
  };
  // The cards are given as already found and are not matched against the query: they come under
  // the recent heading for a blank query and under the cards heading otherwise. With card "c"
  // listed, "split" gets no fallback row, though the command itself still cannot run.
  const Case cases[] = {
      {"", {"a", "b"},
       {{"cmdk.group_recent", {}},
        {"cmdk.group_write", {C::insert, C::split, C::merge, C::delete_card}},
        {"cmdk.group_polish", {C::snapshot, C::analyze, C::preview, C::status}},
        {"cmdk.group_ai", {C::ai}},
        {"cmdk.group_immerse", {C::focus, C::book, C::find, C::prev_card, C::next_card}},
        {"cmdk.group_material", {C::import_material}},
        {"cmdk.group_goto", {C::open_project, C::home, C::projects, C::trash, C::settings, C::keymap}}}},
      // The companion line finds the rows that have one, and no other.
      {" TESSOMAR ", {},
       {{"cmdk.group_write", {C::insert, C::split, C::merge, C::delete_card}},
        {"cmdk.group_polish", {C::snapshot, C::analyze, C::status}},
        {"cmdk.group_ai", {C::ai}},
        {"cmdk.group_immerse", {C::book, C::find}},
        {"cmdk.group_material", {C::import_material}},
        {"cmdk.group_goto", {C::open_project}}}},
      // Only commands that cannot run: they stay, and the search of the words follows.
      {" Split\t", {}, {{"cmdk.group_write", {C::split}}, {"cmdk.group_fallback", {}}}, "Split"},
      {"split", {"c"}, {{"cmdk.group_cards", {}}, {"cmdk.group_write", {C::split}}}},
      {"zzz", {}, {{"cmdk.group_fallback", {}}}, "zzz"},
      {"   ", {}, shape(palette_groups("", {}, label, nothing))},
      // Labels are searched in the interface language only.
      {"\xe6\x8b\x86\xe5\x88\x86", {}, {{"cmdk.group_fallback", {}}}, "\xe6\x8b\x86\xe5\x88\x86"},  // 拆分
  };
  for (const Case& c : cases) {
    const auto groups = palette_groups(c.query, c.cards, label, nothing);
    EXPECT_EQ(shape(groups), c.want) << c.query;
    if (c.search) {
      // Fatal on purpose, because the next line reads the first row.
      ASSERT_EQ(groups.back().rows.size(), 1u) << c.query;
      EXPECT_EQ(groups.back().rows[0], (CmdkRow{CmdkRow::Kind::body_search, 0, *c.search})) << c.query;
    }
  }
}

TEST(CommandTable, HighlightSkipsRowsThatCannotRun) {
  CmdFacts nothing;
  // Write (insert, split, merge, delete: none runs), then goto's six, all runnable.
  const auto groups = palette_groups("", {}, label, nothing);
  // Flat indexes count rows across all groups and leave headings out.
  const auto runnable = runnable_indexes(groups, nothing);
  ASSERT_FALSE(runnable.empty());
  // Ten rows come before it: four to write, four to polish, one for ai, then focus. With no cards
  // listed, its flat index and its place in the table are both 10.
  EXPECT_EQ(row_at(groups, runnable.front())->cmd_row, 10u) << "stitch is the first command that runs";
  struct Case {
    std::uint64_t sel;
    bool down;
    std::uint64_t want;
  };
  const std::uint64_t first = runnable.front(), second = runnable[1], last = runnable.back();
  // The highlight stops at either end instead of wrapping round. A place outside the runnable rows
  // is brought to the nearest one whichever key is pressed: 0 goes to the first, 999 to the last.
  const Case cases[] = {
      {first, true, second}, {second, false, first}, {first, false, first}, {last, true, last},
      {0, true, first},      {0, false, first},      {999, false, last},    {999, true, last},
  };
  for (const Case& c : cases) EXPECT_EQ(step_runnable(runnable, c.sel, c.down), c.want) << c.sel << c.down;
  // With nothing runnable there is no row to move to, so the answer is empty rather than the old
  // place.
  EXPECT_EQ(step_runnable({}, 3, true), std::nullopt);
  // The groups hold 4 + 4 + 1 + 5 + 1 + 6 = 21 rows, so 20 is the last index and 21 is one past
  // the end.
  EXPECT_EQ(row_at(groups, 21), nullptr);

  // Items count each group's heading before its rows.
  EXPECT_EQ(list_item_of(groups, 0), 1u);
  // Row 4 opens the second group: four rows and two headings stand before it, which makes it item
  // 6.
  EXPECT_EQ(list_item_of(groups, 4), 6u);
  // The last row has twenty rows and all six headings before it.
  EXPECT_EQ(list_item_of(groups, 20), 26u);
}

}  // namespace
}  // namespace tessomar_desktop::palette
