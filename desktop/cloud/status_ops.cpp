// The backup status refresh and the reset when the account changes.

#include <chrono>
#include <utility>
#include <variant>

#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "workspace/store.h"

namespace tessomar_desktop::cloud {

using namespace std::chrono_literals;

// A status that was read, the sentence saying why the answer cannot be read, or the text of the
// failed call.
struct Cloud::StatusAnswer {
  // Set only when the answer was read; otherwise `text` says why not. `unreadable` tells an answer
  // that came but could not be parsed from a call that failed.
  std::optional<StatusWire> status;
  i18n::Phrase text;
  bool unreadable = false;
};

// Empties the pane at once and asks anew. Refreshes may overlap: each takes a new number, and
// `apply_status` accepts only the answer to the latest.
void Cloud::refresh_sync() {
  state_.sync_generation += 1;
  const Generation gen = state_.sync_generation;
  state_.sync_pane = SyncPane{};
  changed();
  app().run_in_background(
      [] {
        // Runs in the background, so it touches no member and hands everything back in the
        // `StatusAnswer`.
        Fallible<jobs::Value> out =
            jobs::call({"--json", "sync", "status", "--with-syncing"}, {.limit = 30s});
        if (!out) return StatusAnswer{std::nullopt, sync_wire::sync_error_phrase(out.error()), false};
        auto read = parse_status(out.value());
        if (auto* sentence = std::get_if<i18n::Phrase>(&read)) return StatusAnswer{std::nullopt, std::move(*sentence), true};
        return StatusAnswer{std::move(std::get<StatusWire>(read)), {}, false};
      },
      [this, gen](App&, StatusAnswer answer) { apply_status(gen, std::move(answer)); });
}

void Cloud::apply_status(Generation gen, StatusAnswer answer) {
  if (gen != state_.sync_generation) return;
  if (!answer.status) {
    give_up_enrolls();
    // A failed call says nothing about the format, so the mismatch flag then keeps its earlier
    // value.
    if (answer.unreadable) state_.sync_status_mismatch = true;
    state_.sync_pane = SyncPane{SyncPane::Kind::error, {}, std::move(answer.text)};
  } else {
    // The marks must be taken here, before the next line moves the status into the pane.
    state_.sync_status_mismatch = !app().library().fit_backup_marks(backup_marks(*answer.status));
    state_.sync_pane = SyncPane{SyncPane::Kind::status, std::move(*answer.status), {}};
    continue_enrolls();
  }
  changed();
}

// Drops all that belongs to the account before. Answers still under way are made void by the
// raised numbers, and since a void answer returns before clearing its busy flag, the flags are
// cleared here too.
void Cloud::clear_sync_state() {
  state_.pending_enrolls.clear();
  app().shell().close_popups();
  state_.sync_guide = SyncGuide::closed;
  state_.upload_all = {};
  state_.upload_all_note.reset();
  state_.guide_error.reset();
  state_.backup_error.reset();
  state_.restore_dialog.reset();
  state_.sync_generation += 1;
  state_.push_busy = false;
  state_.pull_busy = false;
  // Push, rebuild and turning off each compare this number when they answer, so one step voids
  // them all.
  state_.sync_job_generation += 1;
  app().library().forget_cloud();
  state_.pull_receipt.reset();
  state_.pull_error.reset();
  state_.pull_failed_books.clear();
  state_.both_kept.clear();
  state_.sync_pane.reset();
  state_.sync_generation += 1;
  state_.sync_busy = false;
  state_.stop_dialog_open = false;
  if (state_.shelf) {
    // The job is stopped and released before the dialog is reset, as both the handle and the path
    // are stored in it.
    if (state_.shelf->job) {
      state_.shelf->job->cancel_and_reap();
      release_backup_job(std::move(*state_.shelf->job), state_.shelf->path);
    }
    state_.shelf.reset();
  }
  state_.shelf_generation += 1;
  app().library().forget_backup_marks();
  state_.sync_status_mismatch = false;
}

std::optional<std::string> Cloud::last_push_at() const { return tessomar_workspace::pref_get("last_push_at"); }

}  // namespace tessomar_desktop::cloud
