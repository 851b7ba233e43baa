// The studio's one overlay at a time, the hits behind the find panel, and the keyboard's way back to
// writing.

#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/search/search.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::open_overlay(StudioOverlay which) {
  app().shell().close_switcher();
  state_.overlay = which;
  app().notify();
}

void Studio::toggle_overlay(StudioOverlay which) {
  if (state_.overlay == which) {
    close_overlay();
    return;
  }
  open_overlay(which);
}

void Studio::close_overlay() {
  state_.overlay = StudioOverlay::none;
  app().notify();
}

void Studio::close_overlay_return_keyboard() {
  state_.overlay = StudioOverlay::none;
  app().shell().take_focus();
  return_focus_to_writing();
}

void Studio::escape_overlay() {
  if (state_.overlay == StudioOverlay::export_dialog) {
    app().exports().dismiss_export();
    return;
  }
  close_overlay_return_keyboard();
}

void Studio::return_focus_to_writing() {
  state_.writing_focus_request += 1;
  app().notify();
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
