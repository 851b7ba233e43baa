/*
 * Builds the passphrase inputs and keeps the rules on which backup dialogs and jobs may overlap. A
 * step of the per-book job is stopped in two stages: `cancel_backup_step` returns a generation and
 * a latch to wait on, then `end_backup_step` takes that generation and moves the job to the list
 * of those still being reaped. `backup_works_on` consults both places, so a folder stays busy
 * until its child is gone.
 */
#include "desktop/cloud/cloud.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::cloud {

Cloud::Cloud(App& app) : Feature(app) {
  backup_passphrase_input_ = app.make_input(
      {"backup_passphrase_input", "guide.passphrase_placeholder", TextInput::Mode::single_line, 1, 1, true, true});
  backup_passphrase_again_input_ = app.make_input(
      {"backup_passphrase_again_input", "guide.passphrase_again_placeholder", TextInput::Mode::single_line, 1, 1, true, true});
  restore_passphrase_input_ = app.make_input(
      {"restore_passphrase_input", "restore.passphrase_placeholder", TextInput::Mode::single_line, 1, 1, true, true});
}

bool Cloud::backup_step_running() const { return state_.shelf && state_.shelf->running; }

Cloud::StepWait Cloud::cancel_backup_step() {
  // `running` stays true and the job stays in the shelf; `end_backup_step` clears both after the
  // wait.
  StepWait wait;
  if (!state_.shelf) return wait;
  wait.gen = state_.shelf->gen;
  if (state_.shelf->job) wait.latch = state_.shelf->job->cancel_and_reap();
  return wait;
}

void Cloud::end_backup_step(Generation gen) {
  if (!state_.shelf || state_.shelf->gen != gen) return;
  state_.shelf->running = false;
  std::optional<jobs::JobHandle> job = std::move(state_.shelf->job);
  // A moved-from optional still holds a value, so without this reset the shelf would seem to keep
  // a job.
  state_.shelf->job.reset();
  if (job) release_backup_job(std::move(*job), state_.shelf->path);
}

void Cloud::release_backup_job(jobs::JobHandle job, const std::string& path) {
  // Finished entries are dropped on each release, which keeps the list from growing.
  std::erase_if(state_.shelf_reaps, [](const auto& entry) { return entry.second->is_set(); });
  if (!job.reaped()->is_set()) state_.shelf_reaps.emplace_back(path, job.reaped());
}

bool Cloud::backup_works_on(const std::string& path) const {
  if (state_.shelf && state_.shelf->running && state_.shelf->path == path) return true;
  for (const auto& [reaping, latch] : state_.shelf_reaps) {
    // Entries whose latch has since been set may linger until the next release, so being listed is
    // not enough to make a folder busy.
    if (reaping == path && latch && !latch->is_set()) return true;
  }
  return false;
}

bool Cloud::shows_dialog() const {
  return state_.shelf.has_value() || state_.sync_guide != SyncGuide::closed || state_.stop_dialog_open ||
         state_.restore_dialog.has_value();
}

bool Cloud::other_dialog_open() const {
  // The flag must be cleared right after the question, or `shows_window_dialog` would go on
  // denying this feature's own dialogs.
  asking_others_ = true;
  const bool others = app().shell().window_dialog_open();
  asking_others_ = false;
  return others || app().frame().state().overlay != OverlayId{};
}

bool Cloud::backup_operation_running() const {
  return state_.sync_busy || state_.push_busy || state_.upload_all.running();
}

bool Cloud::close_stop_confirm() { return std::exchange(state_.stop_dialog_open, false); }

bool Cloud::close_restore_dialog() {
  if (!state_.restore_dialog || state_.restore_dialog->busy()) return false;
  state_.restore_dialog.reset();
  changed();
  return true;
}

void Cloud::screen_changed(Screen from, Screen to) {
  close_stop_confirm();
  if (from == Screen::settings && state_.sync_guide != SyncGuide::closed) {
    state_.sync_guide = SyncGuide::closed;
    // A running enrolment keeps its record, because `backup_operation_running` reads it to tell
    // that backup is busy.
    if (!state_.upload_all.running()) state_.upload_all = {};
    state_.upload_all_note.reset();
    state_.guide_error.reset();
  }
  if (to == Screen::projects) refresh_catalog(false);
  if (to == Screen::projects || to == Screen::settings) refresh_sync();
}


}  // namespace tessomar_desktop::cloud
