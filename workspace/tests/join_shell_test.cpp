/*
 * Checks when a join shell may be thrown away: only while it carries its mark, sits in the
 * projects root and holds nothing of the user's. The first test makes a real shell for each case,
 * changes its files, abandons it and compares the outcome as one string. The others cover shells
 * outside the root, marks that cannot be read, scanning and sweeping, and the mark's JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "common/tests/support.h"
#include "project/setup.h"
#include "project/yaml.h"
#include "room/idset.h"
#include "room/room.h"
#include "workspace/join_shell.h"
#include "workspace/project_trash.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace;
using tsm_test::Library;
using namespace tessomar_workspace::join_shell;
using tsm_test::read_file;
using tsm_test::write_file;

namespace {

const char* kRoomId = "AAECAwQFBgcICQoLDA0ODw";

// Folds error, trashed and kept with its reason into one string, so a table row can state the
// whole outcome, such as "kept:HasContent:a.md".
std::string describe(const Result<Abandon>& r) {
  if (!r) return "error:" + r.error().to_string();
  if (r->trashed) return "trashed:" + r->text;
  // Indexed by the reason's number, so the words must stand in the order of Abandon::Reason, and a
  // new reason needs its word here.
  static const char* names[] = {"NoMark", "HasContent", "Named", "OutsideRoot", "Busy", "KeyReceived"};
  std::string out = std::string("kept:") + names[static_cast<int>(r->reason)];
  return r->text.empty() ? out : out + ":" + r->text;
}

}  // namespace

TEST_F(Library, AbandonTrashesOnlyUntouchedShells) {
  // Writes both halves: the shell's pointer to the room, and a room file with a 32-byte key in the
  // active id set. The first case below writes the pointer alone and is still trashed, so the key
  // is what keeps this shell.
  auto room_with_key = [&](const fs::path& shell) {
    write_file(shell / ".tessomar/room", std::string(kRoomId) + "\n");
    auto set = tessomar_room::idset::active(data());
    ASSERT_TRUE(set) << set.error().to_string();
    auto id = *tessomar_room::RoomId::parse(kRoomId);
    nlohmann::ordered_json j{{"id", kRoomId},
                             {"created_at_ms", 1},
                             {"keys", {{{"epoch", 1}, {"key", tessomar_room::base64url::encode(std::string(32, 'k'))}}}}};
    write_file(tessomar_room::Room::path_in(*set, id), j.dump());
  };
  struct Case {
    const char* name;
    bool named = false;
    std::function<void(const fs::path&)> touch;
    std::string want;  // "{title}" stands for the shell's title
  };
  const Case cases[] = {
      {"only allowed names, a pointer without a room file",
       false,
       [](const fs::path& s) {
         // None of these files counts as content. The packed-refs text has only a comment, a
         // peeled line and a blank one, so it names no reference.
         write_file(s / ".DS_Store", "x");
         write_file(s / ".ignore", ".tessomar/\n");
         write_file(s / ".tessomar/room", std::string(kRoomId) + "\n");
         write_file(s / ".git/packed-refs", "# pack-refs with: peeled\n^0123abcd\n\n");
       },
       "trashed:{title}"},
      {"two cards", false,
       [](const fs::path& s) {
         // b.md is written first, yet the outcome must name a.md.
         write_file(s / "b.md", "乙\n");
         write_file(s / "a.md", "甲\n");
       },
       "kept:HasContent:a.md"},
      {"card trash entry", false, [](const fs::path& s) { write_file(s / ".tessomar/trash/1-x.md", "x"); },
       "kept:HasContent:.tessomar/trash"},
      {"a packed reference", false,
       [](const fs::path& s) { write_file(s / ".git/packed-refs", "# c\r\n0123abcd refs/heads/main\r\n"); },
       "kept:HasContent:.git/packed-refs"},
      {"named by the author", true, [](const fs::path&) {}, "kept:Named"},
      {"renamed afterwards", false,
       [](const fs::path& s) {
         auto meta = tessomar_project::read_meta(s);
         // Only the title in the project's metadata changes; the joining mark stays as it was. A
         // title that no longer fits the mark is enough to keep the shell.
         meta->title = "我起的名";
         tessomar_common::Status st = tessomar_common::atomic_write(s / ".tessomar/project.yaml",
                                                                    tessomar_project::format::yaml_text(*meta));
         ASSERT_TRUE(st);
       },
       "kept:Named"},
      {"no mark", false, [](const fs::path& s) { fs::remove(s / ".tessomar/joining"); }, "kept:NoMark"},
      {"key received", false, room_with_key, "kept:KeyReceived"},
  };
  for (const Case& c : cases) {
    auto shell = create_join_shell(lib(), "共读", c.named);
    ASSERT_TRUE(shell) << shell.error().to_string();
    ASSERT_TRUE(is_join_shell(*shell));
    // Read before `touch`, which may change the title, and before the shell can be moved to the
    // trash.
    std::string title = tessomar_project::read_meta(*shell)->title;
    c.touch(*shell);
    std::string want = c.want;
    // 7 is the length of "{title}".
    if (auto at = want.find("{title}"); at != std::string::npos) want.replace(at, 7, title);
    EXPECT_EQ(describe(abandon_join_shell(*shell)), want) << c.name;
    // Ties the answer to the disk: the folder must still be there exactly when the outcome begins
    // with "kept".
    EXPECT_EQ(fs::exists(*shell), want.rfind("kept", 0) == 0) << c.name;
  }
  auto trash = project_trash_list();
  ASSERT_TRUE(trash);
  // Only the first case is trashed, so a kept shell that also reached the trash would show up
  // here.
  EXPECT_EQ(trash->size(), 1u);
}

TEST_F(Library, AbandonKeepsShellsOutsideTheRootAndRefusesWhatItCannotRead) {
  auto outside = create_join_shell(dir / "别处", "共读", false);
  ASSERT_TRUE(outside);
  EXPECT_EQ(describe(abandon_join_shell(*outside)), "kept:OutsideRoot");
  EXPECT_FALSE(fs::exists(*outside / ".tessomar/crdt"));  // decided before anything was touched

  auto shell = create_join_shell(lib(), "共读", false);
  ASSERT_TRUE(shell);
  // Puts a folder where the mark file was. The mark then exists but cannot be read, which must
  // give an error, not the answer "NoMark".
  fs::remove(*shell / ".tessomar/joining");
  fs::create_directories(*shell / ".tessomar/joining");
  EXPECT_TRUE(is_join_shell(*shell));
  fs::path mark = *shell / ".tessomar/joining";
  EXPECT_EQ(abandon_join_shell(*shell).error().message(), "读入伙标记失败：" + mark.string());

  // The scan must also find the shell outside the root, although abandoning refuses to trash it.
  EXPECT_EQ(scan_join_shells(), (std::vector<fs::path>{*shell, *outside}));
  tsm_test::NoticeCapture notes;
  // Where abandon_join_shell returns the error, sweep_one returns nothing and reports the trouble
  // as a notice.
  EXPECT_EQ(sweep_one(*shell), std::nullopt);
  EXPECT_EQ(notes.take(),
            "扫入伙空壳：" + shell->string() + " 这一个没能处理（读入伙标记失败：" + mark.string() +
                ": 这里该是一个普通的记录文件，却是链接、管道、设备或文件夹，砚舟没有打开它：" + mark.string() + "）\n");
  auto fresh = create_join_shell(lib(), "新书", false);
  ASSERT_TRUE(fresh);
  // On success the sweep returns the title of the shell it trashed.
  EXPECT_EQ(sweep_one(*fresh), "新书");

  fs::remove_all(mark);
  // Valid JSON that lacks a required field: the error must name the mark file and the field.
  write_file(mark, R"({"title":"共读"})");
  EXPECT_EQ(abandon_join_shell(*shell).error().to_string(),
            "入伙标记内容不认得：" + mark.string() + ": 第 1 行第 1 列：缺少字段「named_by_author」");
}

TEST_F(Library, MarkIsCompactJson) {
  auto shell = create_join_shell(lib(), "共读", true);
  ASSERT_TRUE(shell);
  EXPECT_EQ(read_file(*shell / ".tessomar/joining"), R"({"title":"共读","named_by_author":true})");
  // The reader takes the keys in any order and ignores the unknown "x", while the writer's order
  // is fixed above.
  auto mark = decode_mark(R"({"named_by_author":false,"x":1,"title":"t"})");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->title, "t");
}
