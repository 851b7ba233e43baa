// The backup status record and the marks it hands the library.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "desktop/cloud/backup_status.h"

namespace tessomar_desktop::cloud {
namespace {

namespace sj = tessomar_common::strict_json;

// The record, or the words of why there is none.
std::variant<StatusWire, std::string> parse(const std::string& text) {
  auto value = sj::parse(text);
  EXPECT_TRUE(value) << text;
  std::variant<StatusWire, i18n::Phrase> read = parse_status(value.value());
  if (const auto* why = std::get_if<i18n::Phrase>(&read)) return why->text();
  return std::get<StatusWire>(std::move(read));
}

// A status whose lists are given; the rest is filled in.
std::string status(bool enabled, const std::string& books, const std::string& off = "[]", const std::string& skipped = "[]") {
  return std::string("{\"enabled\":") + (enabled ? "true" : "false") +
         ",\"generation\":3,\"local_books\":2,\"books_off\":" + off + ",\"skipped\":" + skipped + ",\"books\":" + books + "}";
}

TEST(BackupStatus, ReadsTheRecordAndKeepsItsRowsAsPrinted) {
  auto read = parse(status(true, R"([{"title":"A","path":"/b/a","state":"on","collaborators":2},
                                     {"title":"A","path":"/b/a","state":"on","collaborators":2},
                                     {"title":"N","path":"/b/n","state":"migrating"},
                                     {"title":"O","path":"/b/o","state":{"off":null}}])",
                           R"([{"title":"X","path":"/b/x"}])", R"([{"path":"/b/s"}])"));
  ASSERT_TRUE(std::holds_alternative<StatusWire>(read)) << std::get<std::string>(read);
  const StatusWire& s = std::get<StatusWire>(read);
  EXPECT_EQ(s.generation, 3u);
  EXPECT_FALSE(s.syncing);
  EXPECT_FALSE(s.device_name);
  EXPECT_FALSE(s.asset_max_bytes);
  ASSERT_EQ(s.books.size(), 4u);  // the identical repeated row stays
  EXPECT_EQ(s.books[2].state, BookState::unknown);
  EXPECT_EQ(s.books[3].state, BookState::off);
  EXPECT_FALSE(s.books[2].collaborators);
  EXPECT_EQ(s.skipped, std::vector<std::string>{"/b/s"});
  // What the library is handed: each row with its state as a flag, the lists by path.
  const library::BackupMarks marks = backup_marks(s);
  EXPECT_TRUE(marks.enabled);
  ASSERT_EQ(marks.books.size(), 4u);
  EXPECT_EQ(marks.books[0], (library::BackupMarks::Book{"A", "/b/a", library::CloudFlag::on, 2}));
  EXPECT_EQ(marks.books[2].state, library::CloudFlag::unknown);
  EXPECT_EQ(marks.books[3].state, library::CloudFlag::off);
  EXPECT_EQ(marks.off, std::vector<std::string>{"/b/x"});
  EXPECT_EQ(marks.skipped, std::vector<std::string>{"/b/s"});

  // The same record written as an array of its fields in order.
  auto positional = parse(R"([true, null, 3, "desk", 0, [], [], 10, "10 B", []])");
  ASSERT_TRUE(std::holds_alternative<StatusWire>(positional)) << std::get<std::string>(positional);
  EXPECT_EQ(std::get<StatusWire>(positional).device_name, "desk");
  EXPECT_EQ(std::get<StatusWire>(positional).asset_max_bytes, 10u);
}

TEST(BackupStatus, ErrorTable) {
  const std::string unreadable = "读不懂 `tessomar sync status` 的输出：";
  struct Case {
    std::string json;
    std::string starts;
  };
  const Case cases[] = {
      {"[]", unreadable},
      {R"({"enabled":true,"generation":1,"local_books":0,"books_off":[],"books":[]})", unreadable},  // no skipped
      {status(true, R"([{"title":"A","path":"/a"}])"), unreadable},                          // no state
      {status(true, R"([{"title":"A","path":"/a","state":null}])"), unreadable},
      {status(true, R"([{"title":"A","path":"/a","state":3}])"), unreadable},
      {status(true, R"([{"title":"A","path":"/a","state":{"on":null,"off":null}}])"), unreadable},
      {R"({"enabled":true,"generation":-1,"local_books":0,"books_off":[],"skipped":[],"books":[]})", unreadable},
      {R"({"enabled":true,"syncing":"yes","generation":1,"local_books":0,"books_off":[],"skipped":[],"books":[]})", unreadable},
      // One book, two rows that differ only in an absent against a zero count.
      {status(true, R"([{"title":"A","path":"/a","state":"on"},{"title":"A","path":"/a","state":"on","collaborators":0}])"),
       "书目里同一本书（/a）有两条互相矛盾的记录——协议对不上"},
      // The pair of books and not-backed-up is checked first, whatever the paths' order.
      {status(true, R"([{"title":"A","path":"/z","state":"on"},{"title":"B","path":"/a","state":"on"}])",
              R"([{"title":"Z","path":"/z"}])", R"([{"path":"/a"}])"),
       "同一本书（/z）同时出现在书目与「没在同步」两份名单里——协议对不上"},
      {status(true, R"([{"title":"B","path":"/a","state":"on"}])", "[]", R"([{"path":"/a"}])"),
       "同一本书（/a）同时出现在书目与「没能查」两份名单里——协议对不上"},
      // Of two shared paths, the one that sorts first byte by byte.
      {status(true, "[]", R"([{"title":"Q","path":"/q"},{"title":"C","path":"/c"}])", R"([{"path":"/q"},{"path":"/c"}])"),
       "同一本书（/c）同时出现在「没在同步」与「没能查」两份名单里——协议对不上"},
  };
  for (const Case& c : cases) {
    auto read = parse(c.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.json;
    EXPECT_EQ(std::get<std::string>(read).rfind(c.starts, 0), 0u) << c.json << "\n" << std::get<std::string>(read);
  }
  // Backup off: the lists are not compared.
  EXPECT_TRUE(std::holds_alternative<StatusWire>(
      parse(status(false, R"([{"title":"A","path":"/a","state":"on"}])", R"([{"title":"A","path":"/a"}])"))));
}

}  // namespace
}  // namespace tessomar_desktop::cloud
