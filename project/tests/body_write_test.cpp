// Checked body writes: the whole decision table of baseline against the file's state, and the
// reads for the editor.

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "project/body.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using ops::BodyWriteOutcome;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

struct PlaceholderHook {
  explicit PlaceholderHook(fs::path p) {
    platform::fs_hooks().is_dataless = [p](const char* path) { return fs::path(path) == p; };
  }
  ~PlaceholderHook() { platform::fs_hooks().is_dataless = nullptr; }
};

class BodyWrites : public tsm_test::TreeFixture {};

TEST_F(BodyWrites, BaselineAgainstDiskStateDecidesEveryWrite) {
  make_project({{"卡.md", "原文\n"}});
  Project p = open();
  std::string id = id_at(p, "卡.md");
  const fs::path file = root() / "卡.md";
  const std::string bad_bytes = "\x01\x02\x03";
  const std::string reason = std::get<format::DiskState::Unreadable>([&] {
    write_file(file, bad_bytes);
    return format::disk_state(file, root());
  }().v).reason;

  enum class Disk { same, other, missing, unreadable };
  const std::string original_fp = fingerprint_text("原文\n");
  struct Case {
    std::optional<std::string> baseline;
    Disk disk;
    BodyWriteOutcome want;
    const char* file_after;  // nullptr: no file
  };
  const std::string written_fp = fingerprint_text("新文\n");
  const Case cases[] = {
      {original_fp, Disk::same, {BodyWriteOutcome::Written{written_fp, std::nullopt}}, "新文\n"},
      {original_fp, Disk::other, {BodyWriteOutcome::ChangedOnDisk{"别人写的\n"}}, "别人写的\n"},
      {original_fp, Disk::missing, {BodyWriteOutcome::DeletedOnDisk{}}, nullptr},
      {original_fp, Disk::unreadable, {BodyWriteOutcome::Unreadable{reason}}, "\x01\x02\x03"},
      {std::nullopt, Disk::missing, {BodyWriteOutcome::Written{written_fp, std::nullopt}}, "新文\n"},
      {std::nullopt, Disk::same, {BodyWriteOutcome::ChangedOnDisk{"原文\n"}}, "原文\n"},
      {std::nullopt, Disk::unreadable, {BodyWriteOutcome::Unreadable{reason}}, "\x01\x02\x03"},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    switch (c.disk) {
      case Disk::same: write_file(file, "原文\n"); break;
      case Disk::other: write_file(file, "别人写的\n"); break;
      case Disk::missing: fs::remove(file); break;
      case Disk::unreadable: write_file(file, bad_bytes); break;
    }
    Result<BodyWriteOutcome> got = p.set_body_checked(id, "新文  \n\n\t", c.baseline);
    ASSERT_TRUE(got) << "row " << row << ": " << got.error().to_string();
    EXPECT_EQ(*got, c.want) << "row " << row;
    if (c.file_after) {
      EXPECT_EQ(read_file(file), c.file_after) << "row " << row;
    } else {
      EXPECT_FALSE(fs::exists(file)) << "row " << row;
    }
  }
}

TEST_F(BodyWrites, WrittenFingerprintIsTheNextBaselineAndTheRecordFollows) {
  make_project({{"卡.md", "一\n"}});
  Project p = open();
  std::string id = id_at(p, "卡.md");
  Result<BodyWriteOutcome> first = p.set_body_checked(id, "二", fingerprint_text("一\n"));
  ASSERT_TRUE(first);
  auto* written = std::get_if<BodyWriteOutcome::Written>(&first->v);
  ASSERT_TRUE(written);
  Result<BodyWriteOutcome> second = p.set_body_checked(id, "", written->fingerprint);
  ASSERT_TRUE(second);
  ASSERT_TRUE(std::holds_alternative<BodyWriteOutcome::Written>(second->v));
  EXPECT_EQ(read_file(root() / "卡.md"), "\n");
  EXPECT_EQ(stored().nodes.at(id).sha256, tessomar_common::sha256_hex("\n"));
  EXPECT_EQ(p.tree().nodes.at(id).path, "卡.md");

  // A rescan that cannot record the write leaves the write standing, with a warning.
  touch_tree_yaml();
  Result<BodyWriteOutcome> third =
      p.set_body_checked(id, "三", std::get<BodyWriteOutcome::Written>(second->v).fingerprint);
  ASSERT_TRUE(third);
  auto* warned = std::get_if<BodyWriteOutcome::Written>(&third->v);
  ASSERT_TRUE(warned);
  ASSERT_TRUE(warned->warning);
  EXPECT_TRUE(warned->warning->starts_with("这本书的结构文件在别处被改过了")) << *warned->warning;
  EXPECT_EQ(read_file(root() / "卡.md"), "三\n");
}

TEST_F(BodyWrites, FoldersUnknownIdsAndPlaceholders) {
  make_project({{"卷/卡.md", "卡\n"}, {"卷/_.md", "卷首\n"}});
  Project p = open();
  std::string folder = id_at(p, "卷"), card = id_at(p, "卷/卡.md");

  EXPECT_EQ(p.set_body_checked(folder, "x", std::nullopt).error().to_string(), "目录节点无正文（正文在其 _.md）");
  EXPECT_EQ(p.read_body_for_edit(folder).error().to_string(), "目录节点无正文（正文在其 _.md）");
  EXPECT_EQ(p.set_body_checked("nope", "x", std::nullopt).error().kind(), ErrorKind::not_found);
  EXPECT_EQ(p.read_body_for_edit("nope").error().kind(), ErrorKind::not_found);
  EXPECT_FALSE(p.read_body_for_edit_if_local(folder));
  EXPECT_FALSE(p.read_body_for_edit_if_local("nope"));

  format::BodyRead text{format::BodyRead::Text{"卡\n"}};
  EXPECT_EQ(*p.read_body_for_edit(card), text);
  EXPECT_EQ(*p.read_body_for_edit_if_local(card), text);

  PlaceholderHook placeholder(root() / "卷" / "卡.md");
  EXPECT_FALSE(p.read_body_for_edit_if_local(card));
  Result<BodyWriteOutcome> got = p.set_body_checked(card, "我的", fingerprint_text("旧\n"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, BodyWriteOutcome{BodyWriteOutcome::ChangedOnDisk{""}});
  EXPECT_EQ(read_file(root() / "卷" / "卡.md"), "卡\n");
}

}  // namespace
