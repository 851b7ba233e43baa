// The figures and texts of the project lifecycle's dialogs and toasts, without widgets.

#include <gtest/gtest.h>

#include "desktop/library/import_counts.h"
#include "desktop/library/lifecycle_texts.h"

namespace tessomar_desktop::library {
namespace {

using tessomar_project::model::ImportStatus;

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

  const std::pair<const char*, const char*> names[] = {
      {"/in/第一章/节.md", "节.md"}, {"notes.txt", "notes.txt"}, {"/", "/"}, {"/in/..", "/in/.."}, {"/in/a/", "/in/a/"}};
  for (const auto& [src, name] : names) EXPECT_EQ(import_row_name(src), name) << src;
}

TEST(AdoptDialog, FormatsNamesAndTheBar) {
  EXPECT_EQ(formats_text({{"txt", 3}, {"md", 12}}), "md 12 / txt 3");
  EXPECT_EQ(formats_text({}), "");
  EXPECT_EQ(folder_name("/home/a/旧稿"), "旧稿");
  EXPECT_EQ(folder_name("/home/a/旧稿/"), "旧稿");
  EXPECT_EQ(folder_name("/"), "/");
  EXPECT_EQ(folder_name("/x/\xff"), "\xEF\xBF\xBD");
  EXPECT_DOUBLE_EQ(progress_fraction(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(progress_fraction(5, 3), 1.0);
  EXPECT_DOUBLE_EQ(progress_fraction(1, 4), 0.25);
}

}  // namespace
}  // namespace tessomar_desktop::library
