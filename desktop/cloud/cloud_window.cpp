/*
 * Joins cloud backup to the rest of the app: it answers the frame's question whether backup works
 * on a path, passes new books to auto_enroll_new_book, and adds the cloud menus and four dialogs.
 * Each dialog comes with a predicate over the app's state and an escape action that calls its
 * close method on Cloud. A dialog is therefore opened by changing Cloud's state, not by a call to
 * the window.
 */
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cloud/cloud.h"
#include "desktop/cloud/cloud_dialogs.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/cloud/cloud_menus.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cloud {

// The backup's dialogs need a signed-in author; the guide shows on the settings screen only.
void Cloud::add_to_window(Surfaces& window) {
  App& a = app();
  // This handler and the next capture this, so the Cloud object has to live as long as they can be
  // called.
  a.frame().requests().backup_works_on.answer([this](const std::string& path) { return backup_works_on(path); });
  a.library().book_created.listen([this](const std::string& root) { auto_enroll_new_book(root); });
  add_cloud_menus(window, app());
  window.add(made_on_show<SyncGuideDialog>(
      {.name = "backup guide",
       .band = SurfaceBand::page,
       .shown =
           [](const App& a) {
             // Leaving the settings screen makes this false without touching sync_guide, so a
             // guide still open in the state shows again on return.
             return a.account().state().signed_in && a.shell().state().screen == Screen::settings &&
                    a.cloud().state().sync_guide != SyncGuide::closed;
           },
       .escape = [](App& a) { a.cloud().close_sync_guide(); }},
      [](SyncGuideDialog& d, const App& a, const Palette&) { d.render(a); }));
  window.add(made_on_show<RestoreDialogView>(
      {.name = "restore from backup",
       .band = SurfaceBand::page,
       .shown = [](const App& a) { return a.account().state().signed_in && a.cloud().state().restore_dialog.has_value(); },
       .escape = [](App& a) { a.cloud().close_restore_dialog(); }},
      [](RestoreDialogView& d, const App& a, const Palette& pal) { d.render(a, pal); }));
  window.add(made_on_show<ShelfDialog>(
      {.name = "books in backup",
       .band = SurfaceBand::page,
       .shown = [](const App& a) { return a.account().state().signed_in && a.cloud().state().shelf.has_value(); },
       .escape = [](App& a) { a.cloud().close_shelf(); }},
      [](ShelfDialog& d, const App& a, const Palette& pal) { d.render(a, pal); }));
  // Shown on stop_dialog_open alone, with no sign-in check, and in the job band where the other
  // three use page.
  window.add(made_on_show<SyncStopDialog>(
      {.name = "stop backup",
       .band = SurfaceBand::job,
       .shown = [](const App& a) { return a.cloud().state().stop_dialog_open; },
       .escape = [](App& a) { a.cloud().close_stop_confirm(); }},
      [](SyncStopDialog& d, const App& a, const Palette&) { d.render(a); }));
}

}  // namespace tessomar_desktop::cloud
