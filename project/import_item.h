#pragma once
// The outcome of one outside file or folder the companion's import looked at, as the last line of
// its stream reports it. Only the record and its reader live here; the import runs in the companion.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_project::model {

// What became of one item, in this order as one byte.
enum class ImportStatus : std::uint8_t {
  imported,   // came in as it was
  converted,  // came in, converted on the way
  skipped,    // was not brought in
};

struct ImportItem {
  std::string src;                    // the outside path looked at
  std::optional<std::string> dest;    // where it went, as the companion reports it
  std::optional<std::string> id;      // the id the companion reports for it
  ImportStatus status = ImportStatus::imported;
  std::optional<std::string> reason;  // an explanation for the author
  bool folder = false;
  bool needs_attention = false;       // the reason is a warning to review, not a plain note
  bool operator==(const ImportItem&) const = default;
};

// The status word ("imported", "converted", "skipped"), or an object whose one member is such a
// word with the value null.
tessomar_common::Result<ImportStatus> read_import_status(const tessomar_common::strict_json::Value& value);
// From an object (unknown members skipped, a repeated member refused) or an array of exactly the
// seven fields in declaration order. `src`, `status`, `folder` and `needs_attention` are required;
// the other three may be absent or null. Booleans must be JSON booleans.
tessomar_common::Result<ImportItem> read_import_item(const tessomar_common::strict_json::Value& value);
// A JSON array of items; one bad item fails the whole list.
tessomar_common::Result<std::vector<ImportItem>> read_import_items(const tessomar_common::strict_json::Value& value);

// The status word written in the records.
const char* import_status_word(ImportStatus status);

}  // namespace tessomar_project::model
