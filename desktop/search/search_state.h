#pragma once
// The searches over the author's writing: one slot per place that searches, and the chat page's
// hits.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"
#include "desktop/search/corpus_search.h"

namespace tessomar_desktop {

// Where a search slot stands: nothing searched (or cleared), searching, hits installed (maybe
// none), or the last search gave no usable answer (and the slot holds no hits).
enum class SearchState : std::uint8_t { idle = 0, searching = 1, done = 2, failed = 3 };

struct CorpusFindState {
  // The chat page's hits and the owner key of the search that found them (empty when cleared).
  std::vector<CorpusHit> chat_hits;
  std::string chat_hits_for;
  ScrollHandle chat_hits_scroll;
  // One search generation, state and cancel flag per slot, indexed by `SearchSlot`; each search
  // replaces its slot's flag.
  std::array<Generation, 3> generations{};
  std::array<SearchState, 3> states{};
  std::array<SharedFlag, 3> cancels{};
};

}  // namespace tessomar_desktop
