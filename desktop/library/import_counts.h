#pragma once
// What the end of an import tells the author, worked out from the companion's records alone: the
// counts of its summary, which toast applies, and the records the result dialog lists.

#include <cstdint>
#include <string>
#include <vector>

#include "project/import_item.h"

namespace tessomar_desktop::library {

using ImportItem = tessomar_project::model::ImportItem;

// Only files count: folders are left out of every figure, so `total` is the sum of the other three.
struct ImportCounts {
  std::uint64_t total = 0;
  std::uint64_t imported = 0;
  std::uint64_t converted = 0;
  std::uint64_t skipped = 0;
  bool operator==(const ImportCounts&) const = default;
};
ImportCounts import_counts(const std::vector<ImportItem>& items);

// all_skipped: files were looked at and none came in; folders_only: only folders came back;
// summary: anything else, an empty list included.
enum class ImportOutcome : std::uint8_t { all_skipped, folders_only, summary };
ImportOutcome import_outcome(const std::vector<ImportItem>& items);

// The records that carry a reason, in the companion's order, and how many of them need attention.
struct NotedItems {
  std::vector<const ImportItem*> rows;
  std::uint64_t count = 0;
  std::uint64_t attn = 0;
  std::uint64_t note = 0;
};
NotedItems noted_items(const std::vector<ImportItem>& items);

// The text key of the result dialog's title for those figures.
const char* import_result_title_key(const NotedItems& noted);

// The name a row shows: the last component of `src`, or the whole `src` when it has none (a root,
// or a path ending in "." or "..").
std::string import_row_name(const std::string& src);

}  // namespace tessomar_desktop::library
