// Releasing a project back to a plain folder: the confirmation, then the companion's `deinit` off
// the UI thread. The open project is saved and unloaded first when it is the one released, and
// reopened when the release fails.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

using namespace std::chrono_literals;

void Library::open_deinit_confirm(const std::string& path, const std::string& title) {
  App& a = app();
  if (a.shell().menus().is_open<ProjectMenu>()) {
    a.shell().close_popups();
    changed();
  }
  if (a.frame().requests().backup_works_on(path)) {
    a.flash(i18n::tr("shelf.busy_other"));
    return;
  }
  state_.lifecycle.deinit_confirm = std::pair{path, title};
  changed();
}

void Library::close_deinit_confirm() {
  if (!state_.lifecycle.deinit_confirm) return;
  state_.lifecycle.deinit_confirm.reset();
  changed();
}

void Library::confirm_deinit() {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  if (!lc.deinit_confirm) return;
  const std::string path = lc.deinit_confirm->first;
  const std::string title = lc.deinit_confirm->second;
  // One release at a time: the guard against opening the folder holds one folder only, so a second
  // release would let the first's answer clear the guard while the second still runs.
  if (lc.deinit_target) {
    a.flash(i18n::tr("toast.deinit_running"));
    return;
  }
  if (std::optional<std::string_view> refusal = folder_busy(path)) {
    a.flash(i18n::tr(*refusal));
    return;
  }
  const std::filesystem::path canonical = tessomar_common::canon_path(path);
  bool was_open = false;
  if (a.session().project() && tessomar_common::same_components(canonical, a.session().state().canonical_root)) {
    if (!a.save().ensure_saved()) return;
    a.session().unload();
    was_open = true;
  }
  lc.deinit_target = tessomar_common::utf8::lossy(canonical.native());
  lc.deinit_confirm.reset();
  changed();
  a.run_in_background([path] { return jobs::call({"--json", "deinit", "--yes", "--", path}, {.limit = 60s, .read = jobs::Read::whole}); },
                      [this, path, title, was_open](App& app, Fallible<jobs::Value> answer) {
                        state_.lifecycle.deinit_target.reset();
                        if (answer) {
                          refresh();
                          app.flash(i18n::trf("toast.deinit_done", {{"name", title}}));
                        } else {
                          if (was_open && !app.session().project() && !app.session().state().opening_path) {
                            app.session().open_project_async(path, AfterOpen::stay());
                          }
                          app.flash_err(i18n::trf("toast.deinit_failed", {{"e", answer.error().shown().text()}}));
                        }
                        app.library().changed();
                      });
}

}  // namespace tessomar_desktop::library
