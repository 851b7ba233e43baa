// Moving one project to the trash: the request with its refusals, the confirmation and the move in
// the background, and unloading the open project when the moved folder took it away.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/library/trash_rules.h"
#include "desktop/session/session.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop {

void App::open_project_delete(const std::string& path, const std::string& title) {
  close_project_menu();
  if (library::backup_works_on(*this, path)) {
    flash(i18n::tr("shelf.busy_other"));
    return;
  }
  if (library.batch_running) {
    flash(i18n::tr("batch.running"));
    return;
  }
  // An import, an adoption, a release or a library move working on this folder keeps it in place.
  if (std::optional<std::string_view> refusal = library::folder_busy(*this, path)) {
    flash(i18n::tr(*refusal));
    return;
  }
  library.delete_project_confirm = ProjectDeleteConfirm{path, title};
  notify();
}

void App::cancel_project_delete() {
  if (!library.delete_project_confirm) return;
  library.delete_project_confirm.reset();
  notify();
}

void App::confirm_project_delete() {
  if (!library.delete_project_confirm) return;
  const ProjectDeleteConfirm confirm = *library.delete_project_confirm;
  const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(confirm.path).native());
  if (library::takes_open_project(canonical, session().state().canonical_root) && !ensure_saved()) return;
  library.delete_project_confirm.reset();
  notify();
  run_in_background(
      [path = confirm.path]() -> std::optional<std::string> {
        tessomar_common::Status moved = tessomar_workspace::project_trash(path);
        if (!moved) return i18n::error_text(moved.error());
        return std::nullopt;
      },
      [canonical, title = confirm.title](App& app, std::optional<std::string> error) {
        if (error) {
          app.flash_err(i18n::trf("toast.project_delete_failed", {{"e", *error}}));
          return;
        }
        app.unload_if_taken(canonical);
        app.refresh_home();
        app.flash(i18n::trf("toast.project_deleted", {{"name", title}}));
      });
}

void App::unload_if_taken(const std::string& canonical) {
  if (!session().project() || !library::takes_open_project(canonical, session().state().canonical_root)) return;
  session().unload();
  notify();
}

}  // namespace tessomar_desktop
