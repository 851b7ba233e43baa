#include "workspace/journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/fs.h"
#include "common/tests/support.h"

namespace tessomar_workspace::journal {
namespace {

const CardRef kCard{"/home/a/书稿", "第一章/开头.md"};

std::chrono::system_clock::time_point at_second(int s) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000 + s));
}

std::string bytes_of(const fs::path& file) { return *tessomar_common::read_whole(file); }

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(Journal, TheLastWholeTextIsWhatARestartFinds) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  fs::path file;
  std::string whole;  // the journal after two texts
  {
    Result<Writer> writer = Writer::start(folder, kCard);
    ASSERT_TRUE(writer) << writer.error().to_string();
    ASSERT_TRUE(writer->append("春眠不觉晓", at_second(1)));
    ASSERT_TRUE(writer->append("春眠不觉晓，处处闻啼鸟。Spring", at_second(2)));
    ASSERT_TRUE(writer->sync());
    file = writer->file();
    whole = bytes_of(file);
    ASSERT_TRUE(writer->append("a third text that the cases below tear", at_second(3)));
  }
  const std::string three = bytes_of(file);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;
  };
  std::string flipped = three;
  flipped.back() ^= 0x20;
  const Case cases[] = {
      {"three whole records", three, "a third text that the cases below tear"},
      {"the third cut in its payload", three.substr(0, three.size() - 5), "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the third cut in its head", three.substr(0, whole.size() + 6), "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the third with a changed byte", flipped, "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the header alone", whole.substr(0, whole.find("春眠") - 21), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, c.bytes);
    Result<std::optional<Found>> found = read(file);
    ASSERT_TRUE(found) << found.error().to_string();
    ASSERT_EQ(found->has_value(), c.text.has_value());
    if (!c.text) continue;
    EXPECT_EQ((*found)->text, *c.text);
    EXPECT_EQ((*found)->card, kCard);
  }
  write_bytes(file, whole);
  std::vector<Found> listed = list(folder);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].written, at_second(2));

  for (std::string_view broken : {std::string_view(""), std::string_view("TSMJRNL1\x01"), std::string_view("plain text")}) {
    write_bytes(file, broken);
    EXPECT_FALSE(read(file)) << broken;
    EXPECT_TRUE(list(folder).empty());
  }
}

TEST(Journal, OldRecordsAreDroppedOnceTheyPileUp) {
  tsm_test::TempDir tmp;
  Result<Writer> writer = Writer::start(folder_of(tmp.path()), kCard);
  ASSERT_TRUE(writer);
  const std::string text(20'000, 'w');
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(writer->append(text + std::to_string(i), at_second(i)));
  EXPECT_LT(fs::file_size(writer->file()), 2u << 20);
  Result<std::optional<Found>> found = read(writer->file());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->text, text + "199");
  ASSERT_TRUE(writer->append("after", at_second(300)));
  EXPECT_EQ((*read(writer->file()))->text, "after");
}

TEST(Journal, TheKeeperWritesTheLatestTextAndClearsASavedCard) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  const CardRef other{"/home/a/书稿", "第二章.md"};
  {
    Keeper keeper(folder);
    for (int i = 0; i <= 20; ++i) keeper.post(kCard, "第" + std::to_string(i) + "稿");
    keeper.post(other, "另一张");
    keeper.flush();
    EXPECT_EQ((*read(file_of(folder, kCard)))->text, "第20稿");
    EXPECT_EQ((*read(file_of(folder, other)))->text, "另一张");
    EXPECT_EQ(keeper.failure(), std::nullopt);

    keeper.post(kCard, "saved soon");
    keeper.clear(kCard);
    keeper.flush();
    EXPECT_FALSE(fs::exists(file_of(folder, kCard)));
    keeper.post(other, "the last words before quitting");
  }
  EXPECT_EQ((*read(file_of(folder, other)))->text, "the last words before quitting");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file_of(folder, other).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  write_bytes(tmp / "a file", "x");
  Keeper blocked(tmp / "a file" / "journal");
  blocked.post(kCard, "text");
  blocked.flush();
  EXPECT_NE(blocked.failure(), std::nullopt);
}

}  // namespace
}  // namespace tessomar_workspace::journal
