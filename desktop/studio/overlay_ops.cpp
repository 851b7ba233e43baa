// The studio's one overlay at a time, the insert palette and the hits behind it and the find panel,
// the keyboard's way back to writing, and Escape.

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace studio {

void Studio::open_overlay(StudioOverlay which) {
  app().menus.switcher_open = false;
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
  app().take_focus();
  return_focus_to_writing();
}

void Studio::escape_overlay() {
  // An export still checking its folder must not land once its dialog is gone.
  if (state_.overlay == StudioOverlay::export_dialog) {
    state_.exports.generation += 1;
    state_.overlay = StudioOverlay::none;
    app().notify();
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
  a.menus.switcher_open = false;
  state_.palette_cursor = 0;
  state_.palette_query.clear();
  a.reset_find(SearchSlot::palette);
  a.inputs.palette_input->clear();
  state_.palette_focus_request += 1;
  a.notify();
}

void Studio::show_palette_hits(std::vector<CorpusHit> hits) {
  state_.palette_hits = std::move(hits);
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
  state_.palette_cursor = 0;
}

void Studio::drop_find_hits() {
  state_.find_hits.clear();
  state_.find_cursor = 0;
}

}  // namespace studio

bool App::on_esc() {
  // Each rule closes one thing; menus and confirmations go before dialogs, dialogs before the
  // studio overlay, the overlay before the side panels, those before focus mode and the selection.
  const auto closed = [this] {
    notify();
    return true;
  };
  studio::Studio& desk = studio();
  if (menus.close<SortMenu>() || menus.close<CloudMenu>()) return closed();
  if (library().state().trash.purge) {
    library().cancel_purge();
    return true;
  }
  if (menus.close<TrashMenu>() || menus.close<TemplateMenu>() || menus.close<ProseFontMenu>()) return closed();
  if (cloud().close_stop_confirm()) return closed();
  if (menus.switcher_open) {
    menus.switcher_open = false;
    return closed();
  }
  if (menus.close<StatusMenu>() || menus.close<CardMenu>()) return closed();
  if (cards.renaming) {
    cards.renaming.reset();
    return closed();
  }
  if (library().state().new_project_open) {
    library().close_new_project();
    return true;
  }
  if (library().state().share_panel_path) {
    library().close_share_panel();
    return true;
  }
  if (desk.state().overlay != StudioOverlay::none) {
    desk.escape_overlay();
    return true;
  }
  if (cloud().close_restore_dialog()) return closed();
  // The batch's receipt, then its selection; both stay while a batch runs.
  if (library().state().batch_receipt) {
    library().dismiss_batch_receipt();
    return true;
  }
  if (!library().state().batch_selected.empty()) {
    library().clear_selection();
    return true;
  }
  if (analysis().dismiss()) return closed();
  if (desk.state().ref_switch_open) {
    desk.close_ref_switch();
    return true;
  }
  if (desk.state().ref_card_id) {
    desk.close_ref_card();
    return true;
  }
  if (settings().dismiss_ai_style_dialog()) return closed();
  if (ai().dismiss()) {
    desk.return_focus_to_writing();
    return true;
  }
  if (desk.state().focus_mode) {
    desk.exit_focus();
    return true;
  }
  if (!cards.multi_selected_ids.empty()) {
    cards.multi_selected_ids.clear();
    cards.range_anchor.reset();
    return closed();
  }
  return false;
}

}  // namespace tessomar_desktop
