#pragma once
// The search over the author's writing that the insert palette, the chat page and the find panel
// share, without Qt: the scope a search falls back to, the companion call it makes and the key
// that names what it looked for.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

// The place a library search's hits go to: the studio's insert palette, the chat page (which the
// home page shares), or the find panel's cross-project mode.
enum class SearchSlot : std::uint8_t { palette, chat, find };

namespace corpus_search {

using namespace std::chrono_literals;

// A keystroke's search waits this long for the next keystroke before it calls the companion.
inline constexpr std::chrono::milliseconds kDebounce = 200ms;
inline constexpr std::chrono::seconds kLimit = 60s;
// The most hits the insert palette asks for.
inline constexpr int kPaletteHits = 200;

// What a search covers: the whole library, the open work, or the chapter (top-level folder) of
// the selected card. Stored as its index.
enum class Scope : std::uint8_t { library = 0, work = 1, chapter = 2 };

// The scope's written form, as the owner key holds it: "全库", "本作品", "本章".
std::string_view scope_word(Scope scope);
// An index out of range reads as the open work.
Scope scope_from_index(std::uint8_t index);

// What the window knows when a search starts.
struct Context {
  std::optional<std::string> root;        // the open project's root, as text
  std::optional<std::string> chapter_id;  // the outermost folder holding the selected card
};

// The chapter without a chapter folder is the work; the work or the chapter without an open
// project is the whole library.
Scope fall_back(Scope wanted, const Context& context);

// The companion call of a search in `scope` (already fallen back). Every flag comes first and the
// query last after "--", so no query is read as an option. The palette asks for at most
// kPaletteHits; the find panel asks for every hit, so that it can tell how many there are.
jobs::Args search_args(SearchSlot slot, Scope scope, const Context& context, const std::string& query);

// Names what a search looked for: the scope's word, U+0001, the scope's value (empty for the
// library, the root for the work, the root, U+0002 and the folder id for the chapter), U+0001, the
// query.
std::string owner_key(const std::string& query, Scope scope, const Context& context);

}  // namespace corpus_search
}  // namespace tessomar_desktop
