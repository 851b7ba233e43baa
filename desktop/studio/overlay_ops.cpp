// The studio's one overlay at a time, the keyboard's way back to writing, and Escape.

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop {

void App::open_studio_overlay(StudioOverlay which) {
  menus.switcher_open = false;
  studio.overlay = which;
  notify();
}

void App::toggle_studio_overlay(StudioOverlay which) {
  if (studio.overlay == which) {
    close_studio_overlay();
    return;
  }
  open_studio_overlay(which);
}

void App::close_studio_overlay() {
  studio.overlay = StudioOverlay::none;
  notify();
}

void App::close_overlay_return_keyboard() {
  studio.overlay = StudioOverlay::none;
  take_focus();
  return_focus_to_writing();
}

void App::return_focus_to_writing() {
  studio.writing_focus_request += 1;
  notify();
}

bool App::on_esc() {
  // Each rule closes one thing; menus and confirmations go before dialogs, dialogs before the
  // studio overlay, the overlay before the side panels, those before focus mode and the selection.
  const auto closed = [this] {
    notify();
    return true;
  };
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
  if (studio.overlay != StudioOverlay::none) {
    // An export still checking its folder must not land once its dialog is gone.
    if (studio.overlay == StudioOverlay::export_dialog) {
      exports.generation += 1;
      studio.overlay = StudioOverlay::none;
      return closed();
    }
    close_overlay_return_keyboard();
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
  if (studio.ref_switch_open) {
    close_ref_switch();
    return true;
  }
  if (studio.ref_card_id) {
    close_ref_card();
    return true;
  }
  if (settings().dismiss_ai_style_dialog()) return closed();
  if (ai().dismiss()) {
    return_focus_to_writing();
    return true;
  }
  if (studio.focus_mode) {
    exit_focus();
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
