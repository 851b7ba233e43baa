#pragma once
// The studio's state: its overlays' queries and cursors, and the reference card.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"

namespace tessomar_desktop {

// The most hits the find panel lists at once; its status line tells how many there are in all.
inline constexpr std::size_t kFindRows = 50;

struct StudioState {
  // Bumped when the editor's own search should open over the card's text; the card editor opens it
  // on its next pass.
  Generation text_search_request = 0;
  // Each open of the find panel asks for its query selected, so typing replaces it.
  Generation find_select_request = 0;

  std::string find_query;
  // Every hit of the last search; the panel lists the first kFindRows of them.
  std::vector<CorpusHit> find_hits;
  std::uint64_t find_cursor = 0;
  ScrollHandle find_scroll;
  std::uint8_t find_scope = 1;
  std::uint64_t outline_cursor = 0;

  // The reference card beside the editor and its text as last read.
  std::optional<std::string> ref_card_id;
  std::string ref_card_text;
  bool ref_switch_open = false;
  std::string ref_switch_query;

};

}  // namespace tessomar_desktop
