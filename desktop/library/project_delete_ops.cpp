// Moving one project to the trash: the request with its refusals, the confirmation and the move in
// the background, and unloading the open project when the moved folder took it away.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop::library {

void Library::open_project_delete(const std::string& path, const std::string& title) {
  App& a = app();
  close_project_menu();
  if (a.frame().requests().backup_works_on(path)) {
    a.flash(i18n::tr("shelf.busy_other"));
    return;
  }
  if (state_.batch_running) {
    a.flash(i18n::tr("batch.running"));
    return;
  }
  // An import, an adoption, a release or a library move working on this folder keeps it in place.
  if (std::optional<std::string_view> refusal = folder_busy(path)) {
    a.flash(i18n::tr(*refusal));
    return;
  }
  state_.delete_project_confirm = ProjectDeleteConfirm{path, title};
  changed();
}

void Library::cancel_project_delete() {
  if (!state_.delete_project_confirm) return;
  state_.delete_project_confirm.reset();
  changed();
}

void Library::confirm_project_delete() {
  App& a = app();
  if (!state_.delete_project_confirm) return;
  const ProjectDeleteConfirm confirm = *state_.delete_project_confirm;
  const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(confirm.path).native());
  if (takes_open_project(canonical, a.session().state().canonical_root) && !a.save().ensure_saved()) return;
  state_.delete_project_confirm.reset();
  changed();
  a.run_in_background(
      [path = confirm.path]() -> Fallible<void> {
        tessomar_common::Status moved = tessomar_workspace::project_trash(path);
        if (!moved) return Failure::of(FailureKind::not_written, i18n::error_text(moved.error()));
        return {};
      },
      [this, canonical, title = confirm.title](App& app, Fallible<void> moved) {
        if (!moved) {
          app.flash_err(i18n::trf("toast.project_delete_failed", {{"e", moved.error().message}}));
          return;
        }
        unload_if_taken(canonical);
        refresh();
        app.flash(i18n::trf("toast.project_deleted", {{"name", title}}));
      });
}

void Library::unload_if_taken(const std::string& canonical) {
  App& a = app();
  if (!a.session().project() || !takes_open_project(canonical, a.session().state().canonical_root)) return;
  a.session().unload();
  changed();
}

}  // namespace tessomar_desktop::library
