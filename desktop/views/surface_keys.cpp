/*
 * Answers two questions about a surface over the card: whether it takes the keyboard, and what
 * Escape does to it. The two keys_of functions are fixed tables that read no state. escape_closes
 * looks up whether the slot's surface is open in the state of the part that owns it, and closes it
 * through that part's own operation, so the state is never changed from here directly.
 */
#include "desktop/views/surface_keys.h"

#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

// The slots share one answer but are listed one by one: a default would silence the compiler's
// warning about a slot that is not handled.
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
  // Reached only by a value that is none of the enumerators, which C++ allows an enum to hold. The
  // answer is then the one that keeps typed keys out of the card.
  return SurfaceKeys::takes;
}

// Same scheme for the studio's overlays. This enum has a value for no overlay at all, so that case
// needs an answer too.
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

bool escape_closes(App& app, OverlaySlot slot) {
  // `open` is passed by value and read before `close` runs, so the result tells how things stood
  // when Escape was pressed. With new_project_open true the result is true, whether or not
  // close_new_project went through; with false nothing is called. The closures passed in run at
  // once, so their captures by reference do not outlive the call.
  const auto cancel = [](bool open, const auto& close) {
    if (open) close();
    return open;
  };
  library::Library& library = app.library();
  settings::Settings& settings = app.settings();
  cloud::Cloud& cloud = app.cloud();
  shell::Shell& shell = app.shell();
  switch (slot) {
    // No cancel: the toast asks nothing, the recovery offer waits for one of its answers, and a
    // running job's progress is cancelled only by its button.
    case OverlaySlot::toast:
    case OverlaySlot::recovery_offer:
    case OverlaySlot::init_progress:
    case OverlaySlot::storage_move:
      // False here does not mean that the surface is closed: it may be open, and Escape simply
      // does nothing to it.
      return false;
    case OverlaySlot::new_project:
      return cancel(library.state().new_project_open, [&] { library.close_new_project(); });
    case OverlaySlot::join:
      return cancel(app.rooms().state().join.has_value(), [&] { app.rooms().close_join(); });
    case OverlaySlot::share:
      return cancel(app.rooms().state().share_target.has_value(), [&] { app.rooms().close_share(); });
    case OverlaySlot::sync_guide:
      // The guide's state is an enum and not an optional, so any value other than closed counts as
      // open.
      return cancel(cloud.state().sync_guide != SyncGuide::closed, [&] { cloud.close_sync_guide(); });
    case OverlaySlot::sync_restore:
      return cancel(cloud.state().restore_dialog.has_value(), [&] { cloud.close_restore_dialog(); });
    case OverlaySlot::shelf:
      return cancel(cloud.state().shelf.has_value(), [&] { cloud.close_shelf(); });
    case OverlaySlot::sync_stop:
      // This operation returns the answer itself, so there is no state to check first.
      return cloud.close_stop_confirm();
    case OverlaySlot::paper_new:
      // The three paper dialogs and the three preference surfaces each have a state field of their
      // own, so Escape on one slot leaves the others as they are. A new slot of this kind has to
      // pair its field with the close operation for that same field.
      return cancel(settings.state().paper.new_style.has_value(), [&] { settings.close_paper_new(); });
    case OverlaySlot::paper_edit:
      return cancel(settings.state().paper.edit_style.has_value(), [&] { settings.close_paper_edit(); });
    case OverlaySlot::paper_ai:
      return cancel(settings.state().paper.ai_style.has_value(), [&] { settings.close_paper_ai_style(); });
    case OverlaySlot::pref_edit:
      return cancel(settings.state().prefs.edit_target.has_value(), [&] { settings.cancel_pref_edit(); });
    case OverlaySlot::pref_delete:
      return cancel(settings.state().prefs.delete_confirm.has_value(), [&] { settings.cancel_delete_pref(); });
    case OverlaySlot::pref_detail:
      return cancel(settings.state().prefs.detail.has_value(), [&] { settings.close_pref_detail(); });
    case OverlaySlot::card_menu:
      // The menus are told apart by type: the template argument names the one popup meant, and the
      // result of close_popup is passed on as it is. The type must match the slot, or Escape would
      // be aimed at another menu.
      return shell.close_popup<CardMenu>();
    case OverlaySlot::status_menu:
      return shell.close_popup<StatusMenu>();
    case OverlaySlot::sort_menu:
      return shell.close_popup<SortMenu>();
    case OverlaySlot::cloud_menu:
      return shell.close_popup<CloudMenu>();
    case OverlaySlot::trash_menu:
      return shell.close_popup<TrashMenu>();
    case OverlaySlot::paper_template_menu:
      return shell.close_popup<TemplateMenu>();
    case OverlaySlot::prose_font_menu:
      return shell.close_popup<ProseFontMenu>();
    case OverlaySlot::toolbar_menu:
      return shell.close_popup<ToolbarMenu>();
    // A project's menu, its settings and the confirmation of its deletion close only by a click
    // (on the scrim or Cancel), so a stray Escape never drops what the author was choosing.
    case OverlaySlot::project_menu:
    case OverlaySlot::project_settings:
    case OverlaySlot::project_delete:
      // Returned without looking at the state, and no operation is called.
      return false;
    case OverlaySlot::trash_purge:
      // For this and the confirmations below Escape is the same as their cancel, and is never
      // taken as a yes.
      return cancel(library.state().trash.purge.has_value(), [&] { library.cancel_purge(); });
    case OverlaySlot::chat_clear:
      return cancel(app.chat().state().clear_confirm_open, [&] { app.chat().cancel_clear(); });
    case OverlaySlot::init_confirm:
      return cancel(library.state().lifecycle.init_confirm.has_value(), [&] { library.close_init_confirm(); });
    case OverlaySlot::deinit_confirm:
      return cancel(library.state().lifecycle.deinit_confirm.has_value(), [&] { library.close_deinit_confirm(); });
  }
  // Each slot returns inside the switch, so this serves only a value outside the enumerators:
  // nothing is closed and Escape is not used up.
  return false;
}

}  // namespace tessomar_desktop
