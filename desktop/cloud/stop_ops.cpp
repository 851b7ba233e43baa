// Turning cloud backup off for the account, behind its confirmation.

#include <chrono>

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cloud {

using namespace std::chrono_literals;

// Opens only the confirmation; `turn_off` does the work. An open dialog or menu is tested before a
// running job, so it decides the message when both apply.
void Cloud::open_sync_stop() {
  if (other_dialog_open() || shows_dialog() || app().shell().menus().open.has_value()) {
    app().flash(i18n::tr("shelf.busy_modal"));
    return;
  }
  if (backup_operation_running()) {
    app().flash(i18n::tr("sync.stop_busy"));
    return;
  }
  state_.stop_dialog_open = true;
  changed();
}

// The confirmation closes first, so it goes away even when the call is refused. The busy test is
// repeated because a job may have begun while the question stood open.
void Cloud::turn_off() {
  state_.stop_dialog_open = false;
  if (backup_operation_running()) {
    app().flash(i18n::tr("sync.stop_busy"));
    changed();
    return;
  }
  // Held until the answer comes; `push` and `rebuild_sync` refuse meanwhile.
  state_.sync_busy = true;
  state_.guide_error.reset();
  state_.backup_error.reset();
  const Generation gen = state_.sync_job_generation;
  changed();
  app().run_in_background(
      [] { return jobs::call({"--json", "sync", "disable"}, {.limit = 60s}); },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        // An outdated answer must not clear `sync_busy`: `clear_sync_state` has done so, and the
        // flag may by now belong to a newer job.
        if (gen != state_.sync_job_generation) return;
        state_.sync_busy = false;
        if (answer) {
          a.flash(i18n::tr("sync.stopped"));
        } else {
          state_.guide_error = sync_wire::sync_failure(answer.error());
          state_.backup_error = state_.guide_error;
          a.flash_err(state_.guide_error->text.text());
        }
        // The status is read again after a failure too, since a failed call does not prove that
        // nothing changed.
        refresh_sync();
        refresh_catalog(true);
        a.cloud().changed();
      });
}

}  // namespace tessomar_desktop::cloud
