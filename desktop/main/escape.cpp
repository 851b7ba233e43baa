#include "desktop/main/escape.h"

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
  if (library.state().new_project_open) {
    library.close_new_project();
    return true;
  }
  if (app.rooms().state().share_target) {
    app.rooms().close_share();
    return true;
  }
  if (app.frame().state().overlay != StudioOverlay::none) {
    desk.escape_overlay();
    return true;
  }
  if (app.cloud().close_restore_dialog()) return closed();
  if (app.rooms().state().join) {
    app.rooms().close_join();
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
  // The one-sentence style dialog takes Escape; while it generates, Escape does nothing.
  if (app.settings().state().paper.ai_style) {
    app.settings().close_paper_ai_style();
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
