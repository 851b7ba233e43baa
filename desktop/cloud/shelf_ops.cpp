// The per-book cloud-backup dialog: putting one book into backup or taking it out, with the
// streamed companion job that does it.

#include "common/answer_record.h"
#include "common/word_table.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/app/stream_pump.h"

namespace tessomar_desktop::cloud {

namespace {

// The text key of each progress step the dialog shows, by the companion's word for the step.
constexpr std::pair<std::string_view, std::string_view> kStepKeys[] = {
    {"enabled", "shelf.step_enabled"},
    {"room_ready", "shelf.step_room"},
    {"posted", "shelf.step_posted"},
};

// The text key of a progress line's step; none for any other line.
std::optional<std::string> step_key(const std::string& line) {
  // Every way a line can fall short (not JSON, no readable `step`, a word not in the table) ends
  // in none, so the dialog goes on showing the step it has. A line {"step":"posted"} gives
  // "shelf.step_posted".
  auto value = tessomar_common::strict_json::parse(line);
  if (!value) return std::nullopt;
  auto read = tessomar_common::strict_json::answer_record(*value, "backup step", {"step"});
  const std::optional<std::string> step = read ? text_if(*read, "step") : std::nullopt;
  if (!step) return std::nullopt;
  const std::optional<std::string_view> key = tessomar_common::value_of_word(kStepKeys, *step);
  if (!key) return std::nullopt;
  return std::string(*key);
}

}  // namespace

// Each refusal flashes its own reason and returns before `state_.shelf` is touched, so the dialog
// of a running job is never overwritten. The running job is tested first, as its message is the
// more exact one.
void Cloud::open_shelf(const std::string& path, const std::string& title, bool off) {
  App& a = app();
  if (state_.shelf && state_.shelf->running) {
    a.flash(i18n::tr("shelf.busy_other"));
    return;
  }
  if (other_dialog_open() || state_.sync_guide != SyncGuide::closed || state_.stop_dialog_open || state_.restore_dialog) {
    a.flash(i18n::tr("shelf.busy_modal"));
    return;
  }
  if (a.frame().requests().room_session_on(path)) {
    a.flash(i18n::tr("shelf.busy_session"));
    return;
  }
  if (backup_works_on(path) || a.frame().requests().room_sync_on(path)) {
    a.flash(i18n::tr("shelf.busy_job"));
    return;
  }
  // `submit_shelf` hands this number to its job's callback, and `apply_shelf_event` compares the
  // two: events of a job from an earlier dialog then no longer match.
  state_.shelf_generation += 1;
  ShelfState shelf;
  shelf.path = path;
  shelf.title = title;
  shelf.off = off;
  shelf.gen = state_.shelf_generation;
  state_.shelf = std::move(shelf);
  a.cloud().changed();
}

// Decides from the status the pane holds, which may be none. The paused case has to come first:
// the later test of `syncing` is reached only once a plain false is ruled out.
void Cloud::open_shelf_on(const std::string& path, const std::string& title) {
  App& a = app();
  const StatusWire* status = state_.sync_pane ? state_.sync_pane->held() : nullptr;
  if (status && status->enabled && status->syncing == false) {
    a.flash(i18n::tr("shelf.on_while_paused"));
  } else if (backup_operation_running()) {
    a.flash(i18n::tr("shelf.busy_other"));
  } else if (status && status->enabled && status->syncing) {
    open_shelf(path, title, false);
  } else if (status && !status->enabled) {
    a.flash(i18n::tr("shelf.on_while_never_enabled"));
  } else {
    // The held status does not settle the case, so nothing is opened and a fresh status is asked
    // for; a later try can then be decided.
    a.flash(i18n::tr("shelf.on_state_unknown"));
    refresh_sync();
  }
}

// Starts the companion job for the open dialog. The dialog counts as running only after the stream
// has started; when the start fails it stays open with an error and can be submitted again.
void Cloud::submit_shelf() {
  App& a = app();
  if (!state_.shelf || state_.shelf->running) return;
  ShelfState& shelf = *state_.shelf;
  // Asked again although `open_shelf` asked it, since another job may have begun on this book
  // while the dialog stood open.
  if (backup_works_on(shelf.path)) {
    a.flash(i18n::tr("shelf.busy_other"));
    return;
  }
  jobs::Args args{"--json", "--project", shelf.path, "sync"};
  if (shelf.off) {
    args.insert(args.end(), {"off", "--yes"});
  } else {
    args.emplace_back("on");
  }
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  Fallible<jobs::StreamJob> job = jobs::stream(args, {}, std::move(sender));
  if (!job) {
    shelf.error = i18n::Phrase::of("shelf.err_spawn");
    a.cloud().changed();
    return;
  }
  // What an earlier try left is cleared. A `cancelling` still set from then would make a failure
  // of this run read as cancelled.
  shelf.running = true;
  shelf.note.reset();
  shelf.error.reset();
  shelf.step.reset();
  shelf.cancelling = false;
  shelf.job = std::move(job->job);
  a.cloud().changed();
  // The callback owns `lines`, so the output gathers there across events even if the dialog goes
  // away. `gen` is a copy, which lets a late event be told from one of the current dialog.
  pump_stream(a, std::move(receiver),
              [this, gen = shelf.gen, lines = std::make_shared<std::vector<std::string>>()](App&, std::optional<jobs::StreamEvent> event) {
                return apply_shelf_event(std::move(event), gen, *lines);
              });
}

// Takes one event of the job: a line is gathered and answered with false, anything else ends the
// run and is answered with true. A missing event also counts as an end, and as one that went
// wrong.
bool Cloud::apply_shelf_event(std::optional<jobs::StreamEvent> event, Generation gen, std::vector<std::string>& lines) {
  App& a = app();
  const bool current = state_.shelf && state_.shelf->gen == gen;
  if (event && event->kind == jobs::StreamEvent::Kind::Line) {
    // The step is read before the text is moved into `lines` below. A line of an outdated dialog
    // is still gathered but changes nothing on screen.
    if (std::optional<std::string> key = step_key(event->text); key && current) {
      state_.shelf->step = std::move(key);
      a.cloud().changed();
    }
    lines.push_back(std::move(event->text));
    return false;
  }
  // Once `clear_sync_state` has dropped the dialog it has also released the job, so a late end
  // must leave the state alone.
  if (!current) return true;
  ShelfState& shelf = *state_.shelf;
  shelf.running = false;
  shelf.step.reset();
  // The exchange leaves `shelf.job` empty; a plain move would leave it holding a spent handle,
  // which `clear_sync_state` would cancel and release a second time.
  if (std::optional<jobs::JobHandle> job = std::exchange(shelf.job, std::nullopt)) release_backup_job(std::move(*job), shelf.path);
  const bool ok = event && event->ok;
  const jobs::StreamEnd end = shelf.off ? jobs::read_backup_off_end(ok, lines) : jobs::read_backup_on_end(ok, lines);
  // A book already in the cloud first took in what another computer had put there: the cards it
  // kept twice are in the book even when the step failed after that.
  const auto tell_both_kept = [&] {
    std::vector<sync_wire::BothKept> kept;
    for (const std::string& line : lines) {
      for (const jobs::Value& value : jobs::json_lines(line)) {
        for (sync_wire::BothKept& k : sync_wire::both_kept(value)) kept.push_back(std::move(k));
      }
    }
    note_both_kept(std::move(kept));
  };
  // The cancel request counts only when the run has no good end: a job that finished before the
  // cancel reached it is reported as done.
  if (!end && shelf.cancelling) {
    shelf.note = i18n::Phrase::of("shelf.cancelled_note");
  } else if (!end) {
    const Failure& failure = end.error();
    // A rebuild is offered, never started here: the cloud copy it replaces may be the only one.
    shelf.needs_rebuild = sync_wire::asks_rebuild(failure);
    shelf.error = sync_wire::sync_error_phrase(failure);
    if (!shelf.off) tell_both_kept();
  } else if (!shelf.off) {
    shelf.note = i18n::Phrase::of("shelf.done_on");
    a.library().set_attention(false);
    tell_both_kept();
  } else {
    shelf.note = i18n::Phrase::of("shelf.done_off");
  }
  a.cloud().changed();
  // Asked for after success, failure and cancel alike, because a run that broke off may already
  // have changed the book or the cloud.
  refresh_sync();
  a.library().refresh();
  refresh_catalog(true);
  return true;
}

// Only asks for the stop. `running` stays set until the job's end comes through
// `apply_shelf_event`, and until then `close_shelf` refuses.
void Cloud::cancel_shelf() {
  if (!state_.shelf || !state_.shelf->running) return;
  if (state_.shelf->job) state_.shelf->job->cancel_and_reap();
  state_.shelf->cancelling = true;
  state_.shelf->step = "shelf.step_cancelling";
  changed();
}

void Cloud::close_shelf() {
  if (!state_.shelf || state_.shelf->running) return;
  state_.shelf_generation += 1;
  state_.shelf.reset();
  changed();
}

}  // namespace tessomar_desktop::cloud
