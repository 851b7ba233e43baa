/*
 * Tests reading a room from disk: Room::load finds its file in the active identity set, and
 * RoomPointer::read takes a room id from a book's `.tessomar/room`. Both keep three outcomes
 * apart: a value, a plain absence that is not an error, and an error that names the file.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "room/idset.h"
#include "room/pointer.h"
#include "room/room.h"

using namespace tessomar_room;
using tsm_test::EnvScope;
using tsm_test::TempDir;
using tsm_test::write_file;
namespace fs = std::filesystem;

namespace {

const RoomId kRoom = *RoomId::parse("AAECAwQFBgcICQoLDA0ODw");

std::string room_text() {
  // Only the required fields; without `v` the text reads as version 0, which is accepted.
  nlohmann::ordered_json j{{"id", kRoom.text()},
                           {"created_at_ms", 1},
                           {"keys", {{{"epoch", 2}, {"key", base64url::encode(std::string(32, 'k'))}}}}};
  return j.dump();
}

}  // namespace

TEST(RoomLoad, FindsTheRoomFileInTheActiveSet) {
  TempDir dir;
  // Room::load takes no root, so the variable must point into the temporary folder before the
  // first call.
  EnvScope env{{"TESSOMAR_ROOT", (dir / "data").string()}, {"HOME", dir.path().string()}};

  // No room file yet: no room, and the set has been made on the way.
  auto none = Room::load(kRoom);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_FALSE(*none);
  auto set = idset::active(dir / "data");
  ASSERT_TRUE(set);

  fs::path file = Room::path_in(*set, kRoom);
  write_file(file, room_text());
  auto room = Room::load(kRoom);
  ASSERT_TRUE(room) << room.error().to_string();
  ASSERT_TRUE(*room);
  EXPECT_NE((*room)->key_at((*room)->epoch()), nullptr);

  write_file(file, "{\"id\": 5}");
  auto bad = Room::load(kRoom);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "房间文件格式不对：" + file.string());

  std::string big = room_text();
  // Trailing spaces keep the JSON valid, so the size is the only thing wrong: 1048576 + 1 bytes.
  big.resize(kMaxRoomFileBytes + 1, ' ');
  write_file(file, big);
  auto large = Room::load(kRoom);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().to_string(), "房间文件异常地大（1048577 字节）：" + file.string());

  fs::remove(file);
  // A folder in the file's place exists but cannot be read as a file, which must not pass for a
  // missing room.
  fs::create_directories(file / "x");
  auto folder = Room::load(kRoom);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "读房间文件失败：" + file.string());
}

TEST(RoomPointerRead, Table) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no pointer file
    std::string result;   // the room id's text, "" for no room, or the error chain
  };
  const Case cases[] = {
      {"no pointer", nullptr, ""},
      {"id and a line break", "AAECAwQFBgcICQoLDA0ODw\n", "AAECAwQFBgcICQoLDA0ODw"},
      {"id inside Unicode white space", "\xe3\x80\x80 AAECAwQFBgcICQoLDA0ODw \t", "AAECAwQFBgcICQoLDA0ODw"},
      {"21 characters", "AAECAwQFBgcICQoLDA0OD",
       "房间指针内容不是合法的房间 id：{path}: 房间 id长度不对（应为 22 个字符，实为 21）：AAECAwQFBgcICQoLDA0OD"},
      {"empty", "", "房间指针内容不是合法的房间 id：{path}: 房间 id长度不对（应为 22 个字符，实为 0）："},
      {"not UTF-8", "\xff\xfe", "读房间指针失败：{path}: 不是 UTF-8 文本"},
  };
  for (const auto& c : cases) {
    TempDir book;
    fs::path path = book / ".tessomar/room";
    if (c.content) write_file(path, c.content);
    else fs::create_directories(book / ".tessomar");
    auto r = RoomPointer::read(book.path());
    std::string want = c.result;
    // The temporary path differs on each run, so it is filled in here; the placeholder is six
    // characters long.
    if (auto at = want.find("{path}"); at != std::string::npos) want.replace(at, 6, path.string());
    // Ids contain no full-width colon and every expected error does, so the colon sorts the rows.
    if (want.find("：") == std::string::npos) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
      EXPECT_EQ(r->has_value() ? (*r)->text() : "", want) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), want) << c.name;
    }
  }
}
