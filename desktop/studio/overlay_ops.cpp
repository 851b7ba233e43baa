// The studio's one overlay at a time, the insert palette and the hits behind it and the find panel,
// and the keyboard's way back to writing.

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

void Studio::open_palette() {
  App& a = app();
  if (!writing_file_card()) {
    a.flash(i18n::tr("toast.palette_need_card"));
    return;
  }
  // Unlike the command palette, a second press opens the palette afresh rather than closing it.
  state_.overlay = StudioOverlay::insert_palette;
  a.shell().close_switcher();
  state_.palette_cursor = 0;
  state_.palette_query.clear();
  a.search().reset(SearchSlot::palette);
  a.studio().palette_input()->clear();
  state_.palette_focus_request += 1;
  a.notify();
}

void Studio::show_palette_hits(std::vector<CorpusHit> hits) {
  state_.palette_hits = std::move(hits);
  state_.palette_hits_revision += 1;
  state_.palette_cursor = 0;
  state_.palette_scroll = {state_.palette_scroll.request + 1, 0};
}

void Studio::show_find_hits(std::vector<CorpusHit> hits) {
  state_.find_hits = std::move(hits);
  state_.find_cursor = 0;
  state_.find_scroll = {state_.find_scroll.request + 1, 0};
}

void Studio::drop_palette_hits() {
  state_.palette_hits.clear();
  state_.palette_hits_revision += 1;
  state_.palette_cursor = 0;
}

void Studio::drop_find_hits() {
  state_.find_hits.clear();
  state_.find_cursor = 0;
}

}  // namespace tessomar_desktop::studio
