// The home page's decisions: the hero's four states and the card it leads to, the totals in both
// number styles, the statistics lines and the library status line.

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/library/home_figures.h"

namespace tessomar_desktop::library {
namespace {

using tessomar_project::NodeKind;

Card card(const std::string& id, NodeKind kind) {
  Card c;
  c.id = id;
  c.kind = kind;
  return c;
}

TEST(HomeFigures, HeroStatesAndResumeCard) {
  struct Case {
    bool open, resume, opening;
    HeroState state;
  };
  // An open project outranks one being opened: with both flags set the state depends only on
  // `resume`, and `opening` shows only while nothing is open.
  for (const Case& c : std::vector<Case>{{true, true, false, HeroState::continue_writing},
                                         {true, true, true, HeroState::continue_writing},
                                         {true, false, true, HeroState::start_writing},
                                         {false, false, true, HeroState::opening},
                                         {false, false, false, HeroState::no_project}}) {
    EXPECT_EQ(hero_state(c.open, c.resume, c.opening), c.state);
  }
  // With the folder first, the fallback to `a` shows that the first file is taken, not the first
  // card.
  const std::vector<Card> cards = {card("f", NodeKind::folder), card("a", NodeKind::file), card("b", NodeKind::file)};
  EXPECT_EQ(resume_card(cards, std::string("b")), "b");
  // A folder's id is no place to resume, so the first file stands in; with no file at all, as in
  // the last check, there is no answer.
  EXPECT_EQ(resume_card(cards, std::string("f")), "a");
  EXPECT_EQ(resume_card(cards, std::nullopt), "a");
  EXPECT_EQ(resume_card({card("f", NodeKind::folder)}, std::string("f")), std::nullopt);
}

TEST(HomeFigures, TotalsAndLinesInBothLanguages) {
  std::vector<tessomar_workspace::projects::ProjectMeta> rows(2);
  // The fields run characters, cards, folders, not downloaded, unreadable. The sums are 12000 +
  // 345 = 12345 characters, 1500 + 500 = 2000 cards and 1 + 2 = 3 unreadable; the folders do not
  // enter the totals.
  rows[0].stats = {12000, 1500, 3, 0, 1};
  rows[1].stats = {345, 500, 2, 0, 2};
  const LibraryTotals t = library_totals(rows);
  EXPECT_EQ(t, (LibraryTotals{2, 2000, 12345, 0, 3}));

  // The texts follow this global flag, so it is switched together with the last argument of the
  // line functions.
  i18n::EN = true;
  EXPECT_EQ(open_project_line({12345, 9999, 1000, 0, 0}, true),
            "This project: 12.3K chars · 9,999 cards · 1,000 folders");
  EXPECT_EQ(project_line("home.card_stats_line", {9999, 2, 0, 2, 1}, true),
            "9,999 chars · 2 cards (2 not downloaded) (1 unreadable)");
  EXPECT_EQ(project_line("projects.tile_stats_line", {9, 2, 0, 0, 1}, true), "9 chars · 2 cards · 0 folders (1 unreadable)");
  EXPECT_EQ(open_project_line({5, 2, 0, 0, 1}, true), "This project: 5 chars · 2 cards · 0 folders (+1 unreadable card, not counted)");
  EXPECT_EQ(unreadable_note("home.card_unreadable", 1), " (1 unreadable)");
  EXPECT_EQ(with_uncounted("x", 12345, "home.stats_uncounted"),
            "x (+12345 cards not downloaded locally, not counted)");
  i18n::EN = false;
  EXPECT_EQ(open_project_line({12345, 3, 1, 3, 0}, false),
            "本项目 1.2 万字 · 3 张卡 · 1 文件夹（另有 3 张卡未下载到本地·未计入字数）");
  // A count of zero gives no note at all, not an empty one.
  EXPECT_EQ(unreadable_note("home.card_unreadable", 0), std::nullopt);

  // A project whose record does not read is told as such, never as a project of no text.
  tessomar_workspace::projects::ProjectMeta refused;
  refused.unreadable = "解析失败";
  EXPECT_EQ(row_line("projects.tile_stats_line", refused, false), "这个项目的记录（project.yaml）读不出来，打开时会说明原因");
  i18n::EN = true;
  EXPECT_EQ(row_line("projects.tile_stats_line", refused, true),
            "This project's record (project.yaml) can't be read; opening it tells why");
  EXPECT_EQ(row_line("projects.tile_stats_line", rows[1], true), "345 chars · 500 cards · 2 folders (2 unreadable)");
  // Put back to false, since the flag is global and would otherwise carry over into tests that run
  // later in this process.
  i18n::EN = false;
}

TEST(HomeFigures, LibraryHintTable) {
  struct Case {
    bool loading, failed, rows;
    const char* key;  // null for no line
    bool retry;
  };
  // While loading, a failure is not mentioned; once that is over, a failure reads as a load error
  // without rows and as stale with them, and both offer a retry.
  for (const Case& c : std::vector<Case>{{true, false, false, "home.loading", false},
                                         {true, true, true, nullptr, false},
                                         {false, true, false, "home.load_error", true},
                                         {false, true, true, "home.stale_hint", true},
                                         {false, false, false, nullptr, false}}) {
    const std::optional<LibraryHint> hint = library_hint(c.loading, c.failed, c.rows);
    ASSERT_EQ(hint.has_value(), c.key != nullptr);
    if (hint) {
      EXPECT_STREQ(hint->key, c.key);
      EXPECT_EQ(hint->retry, c.retry);
    }
  }
}

}  // namespace
}  // namespace tessomar_desktop::library
