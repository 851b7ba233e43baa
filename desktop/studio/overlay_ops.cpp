// Escape on the studio's overlay, and the hits behind the find panel.

#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/search/search.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::escape_overlay() {
  if (app().frame().state().overlay == StudioOverlay::export_dialog) {
    app().exports().dismiss_export();
    return;
  }
  app().frame().close_overlay_return_keyboard();
}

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
