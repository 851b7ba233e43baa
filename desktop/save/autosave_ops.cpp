// Keeping the editor's card on disk: the 900 ms debounced save, which writes in the background so
// typing never waits for the disk; the save that must finish before the author leaves a card; and
// what every kind of refusal does to the save state.

#include <utility>

#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/failure_text.h"
#include "desktop/save/save.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::save {

namespace {

using tessomar_common::Status;
using tessomar_project::ops::BodyWriteOutcome;
namespace utf8 = tessomar_common::utf8;

constexpr int kAutosaveDelayMs = 900;
// The longest typed text stays off the disk while the author types on without a pause.
constexpr int kLongestUnsavedMs = 2000;
// How soon a failed write is tried again.
constexpr int kRetryFailedMs = 2000;

}  // namespace

void Save::schedule_autosave() {
  // Nothing may be written while the projects folder moves; the next edit or a blur after the
  // move writes the text.
  if (storage_moving()) return;
  const Generation g = ++state_.autosave_generation;
  QPointer<App> self(&app());
  run_after(autosave_timer, state_.deadline_passed ? 0 : kAutosaveDelayMs, [this, self, g] {
    if (self && state_.autosave_generation == g && state_.dirty) autosave_notify();
  });
  if (state_.deadline_armed) return;
  state_.deadline_armed = true;
  run_after(autosave_timer, kLongestUnsavedMs, [this, self, taken = state_.taken] {
    if (self) autosave_deadline(taken);
  });
}

void Save::autosave_deadline(Generation taken) {
  if (state_.taken != taken) return;  // a write took the text since the deadline was armed
  state_.deadline_armed = false;
  if (!state_.dirty || state_.save_state == SaveState::changed_on_disk ||
      state_.save_state == SaveState::deleted_on_disk) {
    return;
  }
  if (state_.in_flight) {
    state_.deadline_passed = true;
    return;
  }
  autosave_notify();
}

void Save::note_text_taken() {
  ++state_.taken;
  state_.deadline_armed = false;
  state_.deadline_passed = false;
}

std::string Save::text_to_save() const { return app().editor()->text(); }

SavedText Save::saved_text() const {
  auto text = std::make_shared<const std::string>(text_to_save());
  return SavedText{text, tessomar_project::canonical(*text), state_.edits};
}

const Card* Save::savable_card() const {
  if (storage_moving() || !state_.dirty || !state_.editing_id || !state_.baseline_sha) return nullptr;
  const Card* edited = session().card(*state_.editing_id);
  if (!edited || edited->kind != tessomar_project::NodeKind::file || !session().project()) return nullptr;
  return edited;
}

SaveOutcome Save::autosave() {
  settle_background_save();
  const Card* edited = savable_card();
  if (!edited) return SaveOutcome::nothing_to_do;
  const std::string id = edited->id;
  SavedText saved = saved_text();
  note_text_taken();
  auto outcome = session().project()->set_body_checked(id, *saved.text, state_.baseline_sha);
  return take_write_outcome(id, std::move(saved), std::move(outcome));
}

SaveOutcome Save::take_write_outcome(const std::string& id, SavedText saved,
                                    tessomar_common::Result<BodyWriteOutcome> outcome) {
  app().notify();
  if (!outcome) {
    state_.save_state = SaveState::failed;
    state_.save_note = i18n::trf("toast.save_failed_with_reason",
                                 {{"e", i18n::error_text(outcome.error(), card_file(session().project(), id))}});
    return SaveOutcome::failed;
  }
  if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
    apply_written(id, std::move(saved), written->fingerprint, written->warning);
    session().schedule_idle_reindex();
    return SaveOutcome::written;
  }
  if (auto* changed = std::get_if<BodyWriteOutcome::ChangedOnDisk>(&outcome->v)) {
    state_.conflict_disk_text = std::move(changed->disk_text);
    state_.save_state = SaveState::changed_on_disk;
    return SaveOutcome::changed_on_disk;
  }
  if (std::holds_alternative<BodyWriteOutcome::DeletedOnDisk>(outcome->v)) {
    state_.save_state = SaveState::deleted_on_disk;
    state_.save_note.reset();
    return SaveOutcome::deleted_on_disk;
  }
  state_.save_state = SaveState::failed;
  state_.save_note =
      unreadable_text(std::get<BodyWriteOutcome::Unreadable>(outcome->v), card_file(session().project(), id));
  return SaveOutcome::failed;
}

void Save::apply_written(const std::string& id, SavedText saved, const std::string& fingerprint,
                        const std::optional<std::string>& warning) {
  std::string old = session().take_written_body(id, std::move(saved.canonical));
  // Counting the growth reads the writing log; it runs off the UI thread, dated now, and the old
  // and new texts are freed there too.
  app().run_in_background(
      [today = stats::local_today(), old = std::move(old), text = saved.text] {
        stats::record_delta_on(today, old, *text);
        return true;
      },
      [](App&, bool) {});
  app().tell(&Feature::card_text_written);
  if (state_.editing_id != id) return;
  state_.baseline_sha = fingerprint;
  state_.conflict_disk_text.reset();
  state_.save_state = SaveState::clean;
  state_.save_note = warning ? std::optional<std::string>(i18n::tr("toast.reconcile_failed_after_save")) : std::nullopt;
  // Text typed while the write ran is not on disk yet: it stays dirty and gets its own save.
  state_.dirty = state_.edits != saved.edits && utf8::trim_end(text_to_save()) != utf8::trim_end(*saved.text);
  if (state_.dirty) {
    state_.save_state = SaveState::unsaved;
    schedule_autosave();
  } else {
    journal_saved_clean(id);
  }
  text_settled.tell();
}

void Save::autosave_notify() {
  // A write already under way reschedules the next one when it is delivered, if text is left.
  if (state_.in_flight) return;
  const SaveState before = state_.save_state;
  const Card* edited = savable_card();
  if (!edited) return;
  auto target = session().project()->body_target(edited->id);
  if (!target) {
    announce_save_trouble(before, take_write_outcome(edited->id, saved_text(), std::move(target).error()));
    return;
  }
  // Only the snapshot of the text is taken here (a copy of the editor's characters); turning it
  // into UTF-8, writing it and taking it into the project's record all run on the pool.
  auto job = std::make_shared<BackgroundSave>();
  job->card_id = edited->id;
  job->snapshot = app().editor()->raw_text();
  job->saved.edits = state_.edits;
  job->rel = target->rel;
  job->open_generation = session().state().open_generation;
  job->state_before = before;
  job->record = session().project()->start_leaf_record(target->rel);
  state_.in_flight = job;
  note_text_taken();
  app().run_in_background([job, target = std::move(*target), baseline = state_.baseline_sha] {
    auto text = std::make_shared<const std::string>(std::exchange(job->snapshot, QString()).toStdString());
    auto outcome = tessomar_project::ops::write_body_checked_at(target, *text, baseline);
    const bool written = outcome && std::holds_alternative<BodyWriteOutcome::Written>(outcome->v);
    std::optional<tessomar_project::format::LeafScan> scan;
    if (written) scan = tessomar_project::format::scan_leaf(target.abs, target.root);
    if (job->record && written) {
      job->record->run(std::move(scan));
    } else if (job->record) {
      job->record->skip();
    }
    {
      std::lock_guard lock(job->mutex);
      job->saved.canonical = tessomar_project::canonical(*text);
      job->saved.text = std::move(text);
      job->scan = std::move(scan);
      job->outcome = std::move(outcome);
    }
    job->done.notify_all();
    return job;
  }, [this](App&, std::shared_ptr<BackgroundSave> written) { finish_background_save(std::move(written)); });
}

void Save::settle_background_save() {
  if (state_.in_flight) finish_background_save(state_.in_flight);
}

void Save::finish_background_save(std::shared_ptr<BackgroundSave> job) {
  if (state_.in_flight != job) return;  // already taken by a save that had to wait for it
  tessomar_common::Result<BodyWriteOutcome> outcome = tessomar_common::Error::msg("");
  tessomar_project::tree::LeafScans scans;
  {
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&job] { return job->outcome.has_value(); });
    outcome = std::move(*job->outcome);
    if (job->scan) scans.emplace(job->rel, std::move(*job->scan));
  }
  state_.in_flight.reset();
  // The file is written whatever happened since; only the record of the project it was written
  // for learns of it.
  if (outcome && session().project() && session().state().open_generation == job->open_generation) {
    if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
      Status st = job->record ? session().project()->finish_leaf_record(job->record)
                              : session().project()->reload_local({job->rel}, scans);
      if (!st) written->warning = st.error().message();
    }
  } else if (session().state().open_generation != job->open_generation) {
    return;
  }
  announce_save_trouble(job->state_before, take_write_outcome(job->card_id, std::move(job->saved), std::move(outcome)));
}

void Save::retry_failed_later() {
  if (state_.failed_retry_armed) return;
  state_.failed_retry_armed = true;
  QPointer<App> self(&app());
  run_after(autosave_timer, kRetryFailedMs, [this, self] {
    if (!self) return;
    state_.failed_retry_armed = false;
    if (state_.dirty && state_.save_state == SaveState::failed) autosave_notify();
  });
}

void Save::announce_save_trouble(SaveState before, SaveOutcome outcome) {
  if (outcome == SaveOutcome::failed) retry_failed_later();
  // Each kind of trouble is told once, when its state is entered; the banner carries it after.
  if (outcome == SaveOutcome::failed && before != SaveState::failed) {
    app().flash_err(i18n::tr("toast.autosave_failed"));
  } else if (outcome == SaveOutcome::changed_on_disk && before != SaveState::changed_on_disk) {
    app().flash_err(i18n::tr("toast.file_modified_externally"));
  } else if (outcome == SaveOutcome::deleted_on_disk && before != SaveState::deleted_on_disk) {
    app().flash_err(i18n::tr("toast.file_deleted_externally"));
  }
}

bool Save::ensure_saved() {
  // Nothing may be written while the projects folder moves, so unsaved text keeps the author
  // where they are rather than being left behind.
  if (state_.dirty && storage_moving()) {
    app().flash_err(i18n::tr("toast.migrating_storage"));
    return false;
  }
  switch (autosave()) {
    case SaveOutcome::failed:
      app().flash_err(i18n::tr("toast.save_failed_aborted"));
      return false;
    case SaveOutcome::changed_on_disk:
      app().flash_err(i18n::tr("toast.file_modified_externally_resolve"));
      return false;
    case SaveOutcome::deleted_on_disk:
      app().flash_err(i18n::tr("toast.file_deleted_externally_resolve"));
      return false;
    case SaveOutcome::written:
    case SaveOutcome::nothing_to_do:
      return true;
  }
  return true;
}

void Save::exit_editing() {
  settle_background_save();
  clear();
  if (session().project()) session().reload_with_cards(session().project()->list_cards(tessomar_project::Project::Bodies::skip));
}

std::uint64_t Save::today_words() const {
  const std::int64_t count = stats::today_words();
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void Save::signed_in_changed() { stats::invalidate(); }

std::string Save::normalize_editor_body() {
  const std::string text = text_to_save();
  std::string canonical = tessomar_project::canonical(text);
  // Only the end changes: the caret stays where the author left it, never after the line feed the
  // canonical form adds, so a return to the card goes on writing in the same paragraph.
  if (canonical != text) {
    app().editor()->replace_end_as_one_edit(tessomar_common::utf8::count_chars(canonical) - 1, "\n");
  }
  return canonical;
}

}  // namespace tessomar_desktop::save
