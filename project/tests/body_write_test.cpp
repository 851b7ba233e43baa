// Checked body writes: the whole decision table of baseline against the file's state, and the
// reads for the editor.

#include <gtest/gtest.h>

#include "common/card_text.h"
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
  const format::DiskState::Unreadable unreadable = std::get<format::DiskState::Unreadable>([&] {
    write_file(file, bad_bytes);
    return format::disk_state(file, root());
  }().v);
  EXPECT_EQ(unreadable.why, format::BodyRead::Why::encoding);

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
      {original_fp, Disk::unreadable, {unreadable}, "\x01\x02\x03"},
      {std::nullopt, Disk::missing, {BodyWriteOutcome::Written{written_fp, std::nullopt}}, "新文\n"},
      {std::nullopt, Disk::same, {BodyWriteOutcome::ChangedOnDisk{"原文\n"}}, "原文\n"},
      {std::nullopt, Disk::unreadable, {unreadable}, "\x01\x02\x03"},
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

// The write of an autosave on another thread, its record reconciled and written there too.
struct OffThread {
  Project& p;
  std::string id;
  std::string rel;
  // Writes `text` over the baseline as the pool does; the record is started before, as the UI
  // thread does, and run after the write.
  std::shared_ptr<LeafRecord> write(std::string_view text, const std::string& baseline) {
    std::shared_ptr<LeafRecord> record = p.start_leaf_record(rel);
    EXPECT_TRUE(record);
    Result<ops::BodyTarget> target = p.body_target(id);
    Result<BodyWriteOutcome> got = ops::write_body_checked_at(*target, text, baseline);
    EXPECT_TRUE(got && std::holds_alternative<BodyWriteOutcome::Written>(got->v));
    record->run(format::scan_leaf(target->abs, target->root));
    return record;
  }
};

// A card with one line past the bound is not taken into the editor, with its reason; a line at
// the bound is.
TEST_F(BodyWrites, ACardWithALinePastTheBoundIsRefusedForEditing) {
  const std::string at_bound(tessomar_common::card_text::kLineBytes, 'a');
  make_project({{"长.md", at_bound + "\n"}, {"过长.md", "第一行\n" + at_bound + "b\n"}});
  Project p = open();
  const auto taken = p.read_body_for_edit(id_at(p, "长.md"));
  ASSERT_TRUE(taken);
  EXPECT_TRUE(std::holds_alternative<format::BodyRead::Text>(taken->v));
  const std::optional<format::BodyRead> local = p.read_body_for_edit_if_local(id_at(p, "过长.md"));
  const auto edited = p.read_body_for_edit(id_at(p, "过长.md"));
  ASSERT_TRUE(local && edited);
  for (const format::BodyRead& read : {*local, *edited}) {
    const auto* refused = std::get_if<format::BodyRead::Unreadable>(&read.v);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why, format::BodyRead::Why::line_too_long);
    EXPECT_NE(refused->reason.find("1 MB"), std::string::npos) << refused->reason;
  }
  EXPECT_EQ(read_file(root() / "过长.md"), "第一行\n" + at_bound + "b\n");
}

TEST_F(BodyWrites, ARecordMadeOffThreadIsInstalledOrRedoneAfterAnyChangeMeanwhile) {
  make_project({{"卡.md", "一\n"}, {"乙.md", "乙\n"}});
  Project p = open();
  OffThread pool{p, id_at(p, "卡.md"), "卡.md"};
  const std::string other = id_at(p, "乙.md");

  // Nothing meanwhile: the record the pool wrote is taken in as it is.
  ASSERT_TRUE(p.finish_leaf_record(pool.write("二", fingerprint_text("一\n"))));
  EXPECT_EQ(p.tree().nodes.at(pool.id).sha256, tessomar_common::sha256_hex("二\n"));
  EXPECT_EQ(stored(), p.tree());
  EXPECT_EQ(p.tree_fingerprint(), tessomar_common::sha256_hex(read_file(root() / ".tessomar" / "tree.yaml")));

  // A structure edit while the pool wrote: it neither refuses nor loses the card's record.
  std::shared_ptr<LeafRecord> record = pool.write("三", fingerprint_text("二\n"));
  ASSERT_TRUE(p.set_status(other, "定稿"));
  ASSERT_TRUE(p.finish_leaf_record(record));
  EXPECT_EQ(p.tree().nodes.at(pool.id).sha256, tessomar_common::sha256_hex("三\n"));
  EXPECT_EQ(p.tree().nodes.at(other).status, "定稿");
  EXPECT_EQ(stored(), p.tree());

  // A rebuild meanwhile: the card is rescanned on the project's thread.
  record = pool.write("四", fingerprint_text("三\n"));
  ASSERT_TRUE(p.rebuild());
  ASSERT_TRUE(p.finish_leaf_record(record));
  EXPECT_EQ(p.tree().nodes.at(pool.id).sha256, tessomar_common::sha256_hex("四\n"));
  EXPECT_EQ(stored(), p.tree());
  ASSERT_TRUE(p.set_status(other, "草稿"));  // the handle's fingerprint is still the file's

  // A tree.yaml changed elsewhere is not overwritten: the write stands, the record says why.
  record = p.start_leaf_record(pool.rel);
  touch_tree_yaml();
  Result<ops::BodyTarget> target = p.body_target(pool.id);
  ASSERT_TRUE(ops::write_body_checked_at(*target, "五", fingerprint_text("四\n")));
  record->run(format::scan_leaf(target->abs, target->root));
  Status st = p.finish_leaf_record(record);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), ErrorKind::changed_elsewhere);
  EXPECT_EQ(read_file(root() / "卡.md"), "五\n");

  // A record that is skipped (nothing written) changes nothing.
  record = p.start_leaf_record(pool.rel);
  record->skip();
  EXPECT_TRUE(p.finish_leaf_record(record));
  EXPECT_FALSE(p.start_leaf_record("../外面.md"));
}

}  // namespace
