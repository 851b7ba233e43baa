/*
 * Works out what the end of an import has to tell from its list of records. import_counts tallies
 * the files by status and import_outcome picks the kind of toast from that tally. noted_items
 * separately gathers the records with a reason, whose figures import_result_title_key turns into a
 * title key.
 */
#include "desktop/library/import_counts.h"

#include <algorithm>
#include <filesystem>

namespace tessomar_desktop::library {

using tessomar_project::model::ImportStatus;

ImportCounts import_counts(const std::vector<ImportItem>& items) {
  ImportCounts c;
  for (const ImportItem& item : items) {
    if (item.folder) continue;
    c.total += 1;
    switch (item.status) {
      case ImportStatus::imported: c.imported += 1; break;
      case ImportStatus::converted: c.converted += 1; break;
      case ImportStatus::skipped: c.skipped += 1; break;
    }
  }
  return c;
}

ImportOutcome import_outcome(const std::vector<ImportItem>& items) {
  const ImportCounts c = import_counts(items);
  // Without files both figures are 0 and would match, so the `total > 0` test keeps an empty list
  // out of all_skipped.
  if (c.total > 0 && c.skipped == c.total) return ImportOutcome::all_skipped;
  if (!items.empty() && c.total == 0) return ImportOutcome::folders_only;
  return ImportOutcome::summary;
}

NotedItems noted_items(const std::vector<ImportItem>& items) {
  NotedItems noted;
  for (const ImportItem& item : items) {
    if (!item.reason) continue;
    // The rows point into `items`, so they are valid only while that vector stays alive and
    // unchanged.
    noted.rows.push_back(&item);
    noted.attn += item.needs_attention ? 1 : 0;
  }
  noted.count = noted.rows.size();
  noted.note = noted.count - noted.attn;
  return noted;
}

const char* import_result_title_key(const NotedItems& noted) {
  if (noted.attn == 0) return "dialog.import_result_notes_title";
  if (noted.attn == noted.count) return "dialog.import_result_title";
  return "dialog.import_result_mixed_title";
}

std::string import_row_name(const std::string& src) {
  const std::filesystem::path path(src);
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return src;
  return name.string();
}

}  // namespace tessomar_desktop::library
