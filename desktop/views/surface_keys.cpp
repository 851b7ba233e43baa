#include "desktop/views/surface_keys.h"

namespace tessomar_desktop {

SurfaceKeys keys_of(OverlaySlot slot) {
  switch (slot) {
    // A toast tells and asks nothing: the author writes on while it shows. Its undo is a click.
    case OverlaySlot::toast:
      return SurfaceKeys::leaves_to_card;
    case OverlaySlot::new_project:
    case OverlaySlot::join:
    case OverlaySlot::sync_guide:
    case OverlaySlot::sync_restore:
    case OverlaySlot::paper_new:
    case OverlaySlot::paper_edit:
    case OverlaySlot::pref_edit:
    case OverlaySlot::pref_delete:
    case OverlaySlot::pref_detail:
    case OverlaySlot::paper_ai:
    case OverlaySlot::shelf:
    case OverlaySlot::recovery_offer:
    case OverlaySlot::card_menu:
    case OverlaySlot::status_menu:
    case OverlaySlot::sort_menu:
    case OverlaySlot::cloud_menu:
    case OverlaySlot::trash_menu:
    case OverlaySlot::paper_template_menu:
    case OverlaySlot::prose_font_menu:
    case OverlaySlot::toolbar_menu:
    case OverlaySlot::project_menu:
    case OverlaySlot::project_settings:
    case OverlaySlot::share:
    case OverlaySlot::project_delete:
    case OverlaySlot::trash_purge:
    case OverlaySlot::chat_clear:
    case OverlaySlot::init_confirm:
    case OverlaySlot::init_progress:
    case OverlaySlot::deinit_confirm:
    case OverlaySlot::sync_stop:
    case OverlaySlot::storage_move:
      return SurfaceKeys::takes;
  }
  return SurfaceKeys::takes;
}

SurfaceKeys keys_of(StudioOverlay overlay) {
  switch (overlay) {
    case StudioOverlay::insert_palette:
    case StudioOverlay::command_palette:
    case StudioOverlay::split_picker:
    case StudioOverlay::history:
    case StudioOverlay::export_dialog:
    case StudioOverlay::import_result:
    case StudioOverlay::jump_list:
    case StudioOverlay::find_panel:
    case StudioOverlay::outline:
    case StudioOverlay::shortcuts:
      return SurfaceKeys::takes;
    // No overlay: the card has the keyboard.
    case StudioOverlay::none:
      return SurfaceKeys::leaves_to_card;
  }
  return SurfaceKeys::takes;
}

}  // namespace tessomar_desktop
