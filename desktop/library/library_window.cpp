/*
 * Connects the library to the parts of the window around it. It first answers the questions that
 * the shell, the frame, the exports and the session put to it, then adds its menus, the import
 * result and its dialogs. Each dialog is registered with a test on the library's state that says
 * when it shows, and a draw step that hands that state to the widget. Opening or closing one
 * therefore means changing the state, through the Library methods that the Escape entries call
 * too.
 */
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/library/import_result_dialog.h"
#include "desktop/library/library.h"
#include "desktop/library/library_menus.h"
#include "desktop/library/lifecycle_dialogs.h"
#include "desktop/library/new_project_dialog.h"
#include "desktop/library/overlays.h"
#include "desktop/library/project_dialogs.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

// The answers below capture `this` and run long after this call returns, so the Library must
// outlive whatever holds them.
void Library::add_to_window(Surfaces& window) {
  App& a = app();
  // The screen asked for is dropped: the refusal does not depend on where the author wants to go.
  a.shell().refuses_screen_change.answer([this](Screen) { return refuses_screen_change(); });
  Requests& asked = a.frame().requests();
  // The answer is a toast key, or nothing when the attempt may go on. It depends on the attempt:
  // during an import every open is refused, but a rescan only when its path is the import's
  // target.
  asked.long_action_refusal.answer(
      [this](Attempt attempt, const std::string& path) { return session_refusal(attempt, path); });
  asked.projects_folder_moving.answer([this] { return projects_folder_moving(); });
  a.exports().pick_folder_once.answer([this] { pick_export_dir_once(); });
  a.session().offer_adoption.answer(
      [this](const std::string& path, const session::Precheck& precheck) { offer_adoption(path, precheck); });
  add_library_menus(window, app());
  // The import's result goes with the text it was opened over, and stays as the project the
  // import made comes in: only the author closes it.
  a.frame().overlays().add(drawn_by<ImportResultDialog>(
      {.ids = {kImportResult}, .closes_off_text = true, .stays_for_new_project = true},
      [](ImportResultDialog& w, const App& a, const Palette& pal) { w.render(a, pal); }));
  // Needs both the projects screen and the flag, so on another screen the dialog is hidden while
  // the flag may stay set.
  window.add(made_on_show<NewProjectDialog>(
      {.name = "new project",
       .band = SurfaceBand::page,
       .shown = [](const App& a) { return a.shell().state().screen == Screen::projects && a.library().state().new_project_open; },
       .escape = [](App& a) { a.library().close_new_project(); }},
      [](NewProjectDialog& d, const App& a, const Palette& pal) {
        if (a.library().state().new_project_open) d.render(a, pal);
      }));
  // A project's settings and the confirmation of its deletion close only by a click (on the scrim
  // or Cancel), so a stray Escape never drops what the author was choosing.
  window.add(made_on_show<ProjectSettingsDialog>(
      {.name = "project settings", .shown = [](const App& a) { return a.library().state().project_settings_form.has_value(); }},
      [](ProjectSettingsDialog& d, const App& a, const Palette&) {
        if (a.library().state().project_settings_form) d.render(a);
      }));
  window.add(made_on_show<ProjectDeleteDialog>(
      {.name = "project deletion", .shown = [](const App& a) { return a.library().state().delete_project_confirm.has_value(); }},
      [](ProjectDeleteDialog& d, const App& a, const Palette&) {
        if (a.library().state().delete_project_confirm) d.render(a);
      }));
  // Gives way to the project deletion's confirmation, so the two never show together. `purge`
  // stays set meanwhile, and this dialog shows again once the other is gone.
  window.add(made_on_show<TrashPurgeDialog>(
      {.name = "trash purge",
       .shown = [](const App& a) { return a.library().state().trash.purge.has_value() && !a.library().state().delete_project_confirm; },
       .escape = [](App& a) { a.library().cancel_purge(); }},
      [](TrashPurgeDialog& d, const App& a, const Palette&) {
        if (a.library().state().trash.purge) d.render(a);
      }));
  // The project lifecycle's: a running job's progress is cancelled only by its button.
  window.add(made_on_show<InitConfirmDialog>(
      {.name = "start tracking",
       .band = SurfaceBand::job,
       .shown = [](const App& a) { return a.library().state().lifecycle.init_confirm.has_value(); },
       .escape = [](App& a) { a.library().close_init_confirm(); }},
      [](InitConfirmDialog& d, const App& a, const Palette&) {
        if (a.library().state().lifecycle.init_confirm) d.render(a);
      }));
  window.add(made_on_show<InitProgressDialog>(
      {.name = "tracking progress",
       .band = SurfaceBand::job,
       .shown = [](const App& a) { return a.library().state().lifecycle.init_progress.has_value(); }},
      [](InitProgressDialog& d, const App& a, const Palette& pal) {
        if (a.library().state().lifecycle.init_progress) d.render(a, pal);
      }));
  // Bound to the question alone. `deinit_target`, which names the release running, does not keep
  // this dialog up.
  window.add(made_on_show<DeinitConfirmDialog>(
      {.name = "stop tracking",
       .band = SurfaceBand::job,
       .shown = [](const App& a) { return a.library().state().lifecycle.deinit_confirm.has_value(); },
       .escape = [](App& a) { a.library().close_deinit_confirm(); }},
      [](DeinitConfirmDialog& d, const App& a, const Palette&) {
        if (a.library().state().lifecycle.deinit_confirm) d.render(a);
      }));
  // Tests the flag and not `storage_progress`, so the dialog is up before the first snapshot
  // arrives. It has no Escape entry, as with the tracking progress.
  window.add(made_on_show<StorageMoveDialog>(
      {.name = "projects folder move",
       .band = SurfaceBand::job,
       .shown = [](const App& a) { return a.library().state().lifecycle.storage_migrating; }},
      [](StorageMoveDialog& d, const App& a, const Palette& pal) {
        if (a.library().state().lifecycle.storage_migrating) d.render(a, pal);
      }));
  // A batch's receipt, then its selection; both stay while a batch runs.
  window.on_escape(EscapeStep::batch, [](App& a) {
    // With a receipt and a selection both present, the first Escape dismisses the receipt and the
    // next clears the selection. False reports that there was nothing to close here.
    if (!a.library().state().batch_receipt) return false;
    a.library().dismiss_batch_receipt();
    return true;
  });
  window.on_escape(EscapeStep::batch, [](App& a) {
    if (a.library().state().batch_selected.empty()) return false;
    a.library().clear_selection();
    return true;
  });
}

}  // namespace tessomar_desktop::library
