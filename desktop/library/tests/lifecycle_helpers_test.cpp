// The figures and texts of the project lifecycle's dialogs and toasts, without widgets.

#include <gtest/gtest.h>

#include "common/record_fault.h"
#include "desktop/library/import_counts.h"
#include "desktop/library/lifecycle_texts.h"
#include "desktop/library/stream_lines.h"

namespace tessomar_desktop::library {
namespace {

using tessomar_project::model::ImportStatus;

// Every record gets the same source path, so a result can depend only on the status, folder,
// reason and attention given here.
ImportItem item(ImportStatus status, bool folder = false, std::optional<std::string> reason = std::nullopt,
                bool attention = false) {
  ImportItem i;
  i.src = "/in/a.md";
  i.status = status;
  i.folder = folder;
  i.reason = std::move(reason);
  i.needs_attention = attention;
  return i;
}

TEST(ImportEnd, OutcomeAndCountsLeaveFoldersOut) {
  const auto imported = item(ImportStatus::imported);
  const auto converted = item(ImportStatus::converted);
  const auto skipped = item(ImportStatus::skipped);
  const auto folder = item(ImportStatus::imported, true);
  const auto skipped_folder = item(ImportStatus::skipped, true);
  struct Case {
    const char* name;
    std::vector<ImportItem> items;
    ImportOutcome outcome;
    ImportCounts counts;
  };
  // Folders are left out of both answers. The mix has five records, one a folder, so the counts
  // are 4 in all, 2 imported, 1 converted and 1 skipped; in the third case even a skipped folder
  // does not make the outcome `all_skipped`, and the counts stay zero.
  const Case cases[] = {
      {"nothing at all", {}, ImportOutcome::summary, {}},
      {"files skipped, a folder made", {skipped, folder, skipped}, ImportOutcome::all_skipped, {2, 0, 0, 2}},
      {"folders only", {folder, skipped_folder}, ImportOutcome::folders_only, {}},
      {"a mix", {imported, folder, converted, skipped, imported}, ImportOutcome::summary, {4, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import_outcome(c.items), c.outcome) << c.name;
    EXPECT_EQ(import_counts(c.items), c.counts) << c.name;
  }
}

TEST(ImportEnd, TheDialogListsNotedRecordsAndTitlesThemByAttention) {
  // The second record has neither a reason nor the attention mark, so it is not listed, which the
  // row count of 1 below confirms.
  const std::vector<ImportItem> all_attention{item(ImportStatus::skipped, false, "bad", true), item(ImportStatus::imported)};
  const std::vector<ImportItem> notes{item(ImportStatus::imported, false, "renamed"), item(ImportStatus::converted, true, "x")};
  const std::vector<ImportItem> mixed{item(ImportStatus::skipped, false, "a", true), item(ImportStatus::converted, false, "b")};
  EXPECT_STREQ(import_result_title_key(noted_items(all_attention)), "dialog.import_result_title");
  EXPECT_STREQ(import_result_title_key(noted_items(notes)), "dialog.import_result_notes_title");
  const NotedItems m = noted_items(mixed);
  EXPECT_STREQ(import_result_title_key(m), "dialog.import_result_mixed_title");
  EXPECT_EQ(m.count, 2u);
  EXPECT_EQ(m.attn, 1u);
  EXPECT_EQ(m.note, 1u);
  EXPECT_EQ(noted_items(all_attention).rows.size(), 1u);

  // A path that ends in a slash or in `..` has no usable last part, so it is shown whole.
  const std::pair<const char*, const char*> names[] = {
      {"/in/第一章/节.md", "节.md"}, {"notes.txt", "notes.txt"}, {"/", "/"}, {"/in/..", "/in/.."}, {"/in/a/", "/in/a/"}};
  for (const auto& [src, name] : names) EXPECT_EQ(import_row_name(src), name) << src;
}

TEST(AdoptDialog, FormatsNamesAndTheBar) {
  EXPECT_EQ(formats_text({{"txt", 3}, {"md", 12}}), "md 12 / txt 3");
  EXPECT_EQ(formats_text({}), "");
  EXPECT_EQ(folder_name("/home/a/旧稿"), "旧稿");
  // A trailing slash is ignored here, while `import_row_name` above returns such a path whole.
  EXPECT_EQ(folder_name("/home/a/旧稿/"), "旧稿");
  EXPECT_EQ(folder_name("/"), "/");
  // The byte 0xFF cannot occur in UTF-8, so it comes out as U+FFFD, whose three bytes are EF BF
  // BD.
  EXPECT_EQ(folder_name("/x/\xff"), "\xEF\xBF\xBD");
  // Nothing to do counts as finished, so zero is not divided by zero; 5 of 3 is held at 1, and 1
  // of 4 gives 0.25.
  EXPECT_DOUBLE_EQ(progress_fraction(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(progress_fraction(5, 3), 1.0);
  EXPECT_DOUBLE_EQ(progress_fraction(1, 4), 0.25);
}

TEST(StreamLines, AnAdoptionLineReportsOnlyTheCountOfItsEvent) {
  struct Case {
    const char* line;
    bool read;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> done;
  };
  // `read` tells a line that is JSON but reports nothing from one that is not JSON. The repeated
  // `done` reports nothing though its first value is a valid count, and only the last two rows,
  // plain text and an object without its closing brace, give no value.
  const Case cases[] = {
      {R"({"event":"scanned","total":12})", true, 12, {}},
      {R"({"event":"card","done":3,"total":9})", true, {}, 3},
      {R"({"event":"card","done":-1})", true, {}, {}},
      {R"({"event":"card","done":2.5})", true, {}, {}},
      {R"({"event":"other","done":2})", true, {}, {}},
      {R"({"event":7})", true, {}, {}},
      {R"([1,2])", true, {}, {}},
      {R"({"event":"card","done":1,"done":2})", true, {}, {}},
      {"正在扫描……", false, {}, {}},
      {R"({"event":"card","done":1)", false, {}, {}},
  };
  for (const Case& c : cases) {
    const std::optional<InitLine> got = read_init_line(c.line);
    ASSERT_EQ(got.has_value(), c.read) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->total, c.total) << c.line;
    EXPECT_EQ(got->done, c.done) << c.line;
  }
}

TEST(StreamLines, AnImportLineIsAnItemOrTheEndWithEveryItem) {
  using Event = ImportLine::Event;
  // `src` is not among the fields the reader names, and the line is read all the same.
  const auto item_line = read_import_line(R"({"event":"item","src":"/a.md"})");
  ASSERT_TRUE(item_line);
  EXPECT_EQ(item_line->event, Event::item);
  EXPECT_FALSE(item_line->items);

  const auto done = read_import_line(
      R"({"event":"done","items":[{"src":"/a.md","status":"imported","folder":false,"needs_attention":false}]})");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->event, Event::done);
  ASSERT_TRUE(done->items);
  ASSERT_EQ(done->items->size(), 1u);
  EXPECT_EQ(done->items->front().src, "/a.md");

  // An end whose items cannot be read whole reports none of them; one without items says nothing.
  const auto unreadable = read_import_line(R"({"event":"done","items":[{"src":"/a.md"}]})");
  ASSERT_TRUE(unreadable && unreadable->items);
  EXPECT_TRUE(unreadable->items->empty());
  // The item has `src` but no `status`, so the list stays empty and the fault points at `status`
  // of item 0.
  ASSERT_TRUE(unreadable->unreadable && unreadable->unreadable->record_fault());
  EXPECT_EQ(unreadable->unreadable->record_fault()->kind, tessomar_common::FaultKind::missing_field);
  EXPECT_EQ(unreadable->unreadable->record_fault()->field, "items[0].status");
  EXPECT_FALSE(done->unreadable);
  const auto bare = read_import_line(R"({"event":"done"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->items);

  // Six ways to give no value: the adoption stream's word, an event that is no string, an array, a
  // repeated field, plain text and an empty line.
  for (const char* other : {R"({"event":"scanned"})", R"({"event":1})", R"(["item"])",
                            R"({"event":"item","event":"done"})", "导入中", ""}) {
    EXPECT_FALSE(read_import_line(other)) << other;
  }
}

}  // namespace
}  // namespace tessomar_desktop::library
