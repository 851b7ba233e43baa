#include "desktop/main/escape.h"

#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/views/root_view.h"
#include "desktop/views/surface_keys.h"

namespace tessomar_desktop {

bool close_topmost(App& app) {
  // Each rule closes one thing; menus and confirmations go before dialogs, dialogs before the
  // studio overlay, the overlay before the side panels, those before focus mode and the selection.
  const auto closed = [&app] {
    app.notify();
    return true;
  };
  studio::Studio& desk = app.studio();
  shell::Shell& shell = app.shell();
  library::Library& library = app.library();
  // On the chat page Escape begins a new chat before anything of the hidden studio is closed; only
  // a menu, a rename, a dialog of the page itself or the new-project dialog come first.
  if (shell.state().screen == Screen::chat && !shell.menus().open && !shell.menus().switcher_open &&
      !app.cards().state().renaming && !library.state().new_project_open && !library.state().trash.purge &&
      !app.chat().state().clear_confirm_open && !app.chat().state().turns.empty()) {
    app.chat().new_chat();
    return true;
  }
  if (shell.close_popup<SortMenu>() || shell.close_popup<CloudMenu>()) return closed();
  if (library.state().trash.purge) {
    library.cancel_purge();
    return true;
  }
  if (shell.close_popup<TrashMenu>() || shell.close_popup<TemplateMenu>() || shell.close_popup<ProseFontMenu>()) {
    return closed();
  }
  if (app.cloud().close_stop_confirm()) return closed();
  if (shell.menus().switcher_open) {
    shell.close_switcher();
    return closed();
  }
  if (shell.close_popup<StatusMenu>() || shell.close_popup<CardMenu>() || shell.close_popup<ToolbarMenu>()) return closed();
  if (app.cards().state().renaming) {
    app.cards().cancel_rename();
    return closed();
  }
  // Every window-level dialog and menu the author can see, the topmost first (the window raises
  // them in their slots' order), as its own cancel closes it: one added later is decided there.
  const bool signed_in = app.account().state().signed_in;
  for (std::size_t slot = kOverlaySlots; slot >= 1; --slot) {
    const auto surface = static_cast<OverlaySlot>(slot);
    if (overlay_allowed(surface, signed_in, shell.state().screen) && escape_closes(app, surface)) return closed();
  }
  if (app.frame().state().overlay != StudioOverlay::none) {
    desk.escape_overlay();
    return true;
  }
  // The batch's receipt, then its selection; both stay while a batch runs.
  if (library.state().batch_receipt) {
    library.dismiss_batch_receipt();
    return true;
  }
  if (!library.state().batch_selected.empty()) {
    library.clear_selection();
    return true;
  }
  if (app.analysis().dismiss()) return closed();
  if (desk.state().ref_switch_open) {
    desk.close_ref_switch();
    return true;
  }
  if (desk.state().ref_card_id) {
    desk.close_ref_card();
    return true;
  }
  if (app.ai().dismiss()) {
    app.frame().return_focus_to_writing();
    return true;
  }
  if (app.frame().state().focus_mode) {
    app.frame().exit_focus();
    return true;
  }
  if (!app.cards().state().multi_selected_ids.empty()) {
    app.cards().drop_multi_select();
    return closed();
  }
  return false;
}

}  // namespace tessomar_desktop
