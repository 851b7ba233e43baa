#pragma once
// The ledger of older preference assets moved into the preference table (styles of custom_styles,
// the word list of lexicon), and the records the move builds. The ledger is what keeps a preference
// the author deleted after its move from coming back, moves an older asset again when its content
// changed, and retries one that found no free identifier.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "workspace/preferences.h"

namespace tessomar_workspace::preferences_migrate {

using preferences::Preference;
using tessomar_common::Result;

enum class LedgerState : std::uint8_t {
  migrated = 0,  // the asset has its preference row (maybe disabled, maybe under a numbered slug)
  skipped = 1,   // not moved, and not tried again while its digest stays the same
  blocked = 2,   // no free identifier; tried again at every open
};

struct LedgerEntry {
  std::string key;    // "style:<key>" or "lexicon"
  std::string digest;  // the content digest when the entry was written
  LedgerState state = LedgerState::migrated;
  std::string note;  // a note for the author; may be empty
};

// The compact JSON array stored in the preference sys.preferences_migrated_rows, each entry an
// object with the keys 键, 摘要, 状态, 说明 in this order.
std::string ledger_to_json(const std::vector<LedgerEntry>& ledger);
// 键, 摘要 and 状态 are required, 说明 defaults to empty, other keys are ignored; a repeated key
// or an unknown state is an error (the reader's own text).
Result<std::vector<LedgerEntry>> ledger_from_json(std::string_view json);

// The reference asset made from the older word list.
Preference term_list(std::string_view slug, std::string_view text, std::uint64_t ms);
// The record with its pending reason set to the check's message when its content fails the check
// of its kind; otherwise unchanged.
Preference mark_pending(Preference p);

}  // namespace tessomar_workspace::preferences_migrate
