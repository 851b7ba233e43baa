// Releasing a project back to a plain folder: the confirmation, then the companion's `deinit` off
// the UI thread. The open project is saved and unloaded first when it is the one released, and
// reopened when the release fails.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

using namespace std::chrono_literals;

void App::open_deinit_confirm(const std::string& path, const std::string& title) {
  if (menus.is_open<ProjectMenu>()) {
    menus.open.reset();
    notify();
  }
  if (library::backup_works_on(*this, path)) {
    flash(i18n::tr("shelf.busy_other"));
    return;
  }
  lifecycle.deinit_confirm = std::pair{path, title};
  notify();
}

void App::close_deinit_confirm() {
  if (!lifecycle.deinit_confirm) return;
  lifecycle.deinit_confirm.reset();
  notify();
}

void App::confirm_deinit() {
  if (!lifecycle.deinit_confirm) return;
  const std::string path = lifecycle.deinit_confirm->first;
  const std::string title = lifecycle.deinit_confirm->second;
  // One release at a time: the guard against opening the folder holds one folder only, so a second
  // release would let the first's answer clear the guard while the second still runs.
  if (lifecycle.deinit_target) {
    flash(i18n::tr("toast.deinit_running"));
    return;
  }
  if (std::optional<std::string_view> refusal = library::folder_busy(*this, path)) {
    flash(i18n::tr(*refusal));
    return;
  }
  const std::filesystem::path canonical = tessomar_common::canon_path(path);
  bool was_open = false;
  if (session().project() && tessomar_common::same_components(canonical, session().state().canonical_root)) {
    if (!ensure_saved()) return;
    session().unload();
    was_open = true;
  }
  lifecycle.deinit_target = tessomar_common::utf8::lossy(canonical.native());
  lifecycle.deinit_confirm.reset();
  notify();
  run_in_background([path] { return jobs::run_json_result({"--json", "deinit", path, "--yes"}, 60s); },
                    [path, title, was_open](App& app, jobs::TextResult<jobs::Json> answer) {
                      app.lifecycle.deinit_target.reset();
                      if (answer) {
                        app.refresh_home();
                        app.flash(i18n::trf("toast.deinit_done", {{"name", title}}));
                      } else {
                        if (was_open && !app.session().project() && !app.session().state().opening_path) {
                          app.session().open_project_async(path, AfterOpen::stay());
                        }
                        app.flash_err(i18n::trf("toast.deinit_failed", {{"e", answer.error()}}));
                      }
                      app.notify();
                    });
}

}  // namespace tessomar_desktop
