#pragma once
// The palettes' state: the insert palette's query, hits and highlight, and the input, query,
// highlight and list the command palette shares with the jump list, with the jump list's tab.

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"

namespace tessomar_desktop {

struct PaletteState {
  std::string palette_query;
  // Bumped when the insert palette's input should take the keyboard; the overlay layer hands it
  // over once the palette is shown.
  Generation palette_focus_request = 0;
  std::vector<CorpusHit> palette_hits;
  // Bumped whenever `palette_hits` is replaced or emptied.
  Generation palette_hits_revision = 0;
  std::uint64_t palette_cursor = 0;
  ScrollHandle palette_scroll;
  std::string cmdk_query;
  std::uint64_t cmdk_cursor = 0;
  ScrollHandle cmdk_scroll;
  std::uint8_t jump_tab = 0;
};

}  // namespace tessomar_desktop
