// Words written today: what counts as growth, the per-day log across midnight, and a log that
// cannot be read for a while.

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/save/stats.h"
#include "desktop/tests/fixture.h"
#include "workspace/store.h"

namespace tessomar_desktop::stats {
namespace {

namespace fs = std::filesystem;

TEST(WordsToday, OnlyNonWhiteSpaceCharactersCount) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"", 0},
      {"写作", 2},
      {"ab c", 3},
      {" \t\r\n\v\f", 0},
      {"\u3000\u00a0\u2028\u2029\u202f\u205f\u1680\u0085字", 1},
      {"\u2000\u200a\u200b", 1},  // U+200B is not White_Space
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(nonws_len(text), n) << text;
}

TEST(WordsToday, GrowthIsAddedPerDayAndNeverSubtracted) {
  tsm_desktop_test::QtEnv env;
  invalidate();
  const LocalDate day{2026, 12, 13}, next{2026, 12, 14};
  EXPECT_EQ(day_key(day), "20261213");
  struct Step {
    LocalDate date;
    std::string_view before, after;
    std::int64_t total_day, total_next;
  };
  const Step steps[] = {
      {day, "文", "文 ab", 2, 0},          // one space and two letters: 2
      {day, "甲乙丙", "丁戊己", 2, 0},     // same length: nothing
      {day, "甲乙丙丁", "甲乙", 2, 0},     // half deleted: nothing taken away
      {next, "", "新的一天", 2, 4},        // just after midnight: the new day's row
  };
  for (const Step& s : steps) {
    EXPECT_EQ(words_on_day(s.date == day ? next : day), s.date == day ? s.total_next : s.total_day);
    record_delta_on(s.date, s.before, s.after);
    EXPECT_EQ(words_on_day(day), s.total_day) << s.after;
    EXPECT_EQ(words_on_day(next), s.total_next) << s.after;
  }
}

TEST(WordsToday, AFailedReadOfTheLogIsNotKeptAsZero) {
  tsm_desktop_test::QtEnv env;
  invalidate();
  const LocalDate day{2026, 3, 1};
  record_delta_on(day, "", "五个字写完");
  ASSERT_EQ(words_on_day(day), 5);
  invalidate();

  // The store file is replaced by a folder for a while: it cannot be opened.
  const fs::path store = tessomar_workspace::active_store_file_at(env.tmp / "root").value();
  const fs::path aside = store.string() + ".aside";
  fs::rename(store, aside);
  fs::create_directories(store);
  EXPECT_EQ(words_on_day(day), 0);
  record_delta_on(day, "", "丢了");  // dropped silently
  fs::remove(store);
  fs::rename(aside, store);
  EXPECT_EQ(words_on_day(day), 5);
}

}  // namespace
}  // namespace tessomar_desktop::stats
