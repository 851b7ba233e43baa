// The studio's one overlay at a time, the keyboard's way back to writing, and Escape.

#include "desktop/app/app.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

void App::open_studio_overlay(StudioOverlay which) {
  shell().close_switcher();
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
  shell().take_focus();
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
  if (shell().close_popup<SortMenu>() || shell().close_popup<CloudMenu>()) return closed();
  if (trash.purge) {
    trash.purge.reset();
    return closed();
  }
  if (shell().close_popup<TrashMenu>() || shell().close_popup<TemplateMenu>() || shell().close_popup<ProseFontMenu>()) return closed();
  if (cloud.sync_stop_open) {
    cloud.sync_stop_open = false;
    return closed();
  }
  if (shell().menus().switcher_open) {
    shell().close_switcher();
    return closed();
  }
  if (shell().close_popup<StatusMenu>() || shell().close_popup<CardMenu>()) return closed();
  if (cards.renaming) {
    cards.renaming.reset();
    return closed();
  }
  if (library.new_project_open) {
    close_new_project();
    return true;
  }
  if (library.share_panel_path) {
    library.share_panel_path.reset();
    return closed();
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
  if (cloud.restore_dialog.open) {
    cloud.restore_dialog = {};
    return closed();
  }
  // The batch's receipt, then its selection; both stay while a batch runs.
  if (library.batch_receipt) {
    dismiss_batch_receipt();
    return true;
  }
  if (!library.batch_selected.empty()) {
    clear_project_selection();
    return true;
  }
  if (analysis.open) {
    analysis.open = false;
    return closed();
  }
  if (studio.ref_switch_open) {
    close_ref_switch();
    return true;
  }
  if (studio.ref_card_id) {
    close_ref_card();
    return true;
  }
  if (paper.ai_style_dialog.open) {
    paper.ai_style_dialog = {};
    return closed();
  }
  if (ai.panel_open) {
    ai.panel_open = false;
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
