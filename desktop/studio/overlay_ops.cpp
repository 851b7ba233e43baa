// The hits behind the find panel, and the shortcut panel.

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/search/search.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::toggle_shortcuts() { app().frame().toggle_overlay(kShortcuts); }

void Studio::show_find_hits(std::vector<CorpusHit> hits) {
  state_.find_hits = std::move(hits);
  state_.find_cursor = 0;
  state_.find_scroll = {state_.find_scroll.request + 1, 0};
}

void Studio::drop_find_hits() {
  state_.find_hits.clear();
  state_.find_cursor = 0;
}

}  // namespace tessomar_desktop::studio
