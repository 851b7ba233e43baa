// Keeping the editor's card on disk: the 900 ms debounced save, which writes in the background so
// typing never waits for the disk; the save that must finish before the author leaves a card; and
// what every kind of refusal does to the save state.

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/app/work_pool.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/failure_text.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

using tessomar_common::Status;
using tessomar_project::ops::BodyWriteOutcome;
namespace utf8 = tessomar_common::utf8;

constexpr int kAutosaveDelayMs = 900;
// The longest typed text stays off the disk while the author types on without a pause.
constexpr int kLongestUnsavedMs = 2000;

}  // namespace

void App::schedule_autosave() {
  // Nothing may be written while the projects folder moves; the next edit or a blur after the
  // move writes the text.
  if (library().state().lifecycle.storage_migrating) return;
  const Generation g = ++editor.autosave_generation;
  QPointer<App> self(this);
  run_after(autosave_timer, editor.deadline_passed ? 0 : kAutosaveDelayMs, [self, g] {
    if (self && self->editor.autosave_generation == g && self->editor.dirty) self->autosave_notify();
  });
  if (editor.deadline_armed) return;
  editor.deadline_armed = true;
  run_after(autosave_timer, kLongestUnsavedMs, [self, taken = editor.taken] {
    if (self) self->autosave_deadline(taken);
  });
}

void App::autosave_deadline(Generation taken) {
  if (editor.taken != taken) return;  // a write took the text since the deadline was armed
  editor.deadline_armed = false;
  if (!editor.dirty || editor.save_state == SaveState::changed_on_disk ||
      editor.save_state == SaveState::deleted_on_disk) {
    return;
  }
  if (editor.in_flight) {
    editor.deadline_passed = true;
    return;
  }
  autosave_notify();
}

void App::note_text_taken() {
  ++editor.taken;
  editor.deadline_armed = false;
  editor.deadline_passed = false;
}

std::string App::text_to_save() const { return inputs.editor->text(); }

SavedText App::saved_text() const {
  auto text = std::make_shared<const std::string>(text_to_save());
  return SavedText{text, tessomar_project::canonical(*text), editor.edits};
}

const Card* App::savable_card() const {
  if (library().state().lifecycle.storage_migrating || !editor.dirty || !editor.editing_id || !editor.baseline_sha) return nullptr;
  const Card* edited = session().card(*editor.editing_id);
  if (!edited || edited->kind != tessomar_project::NodeKind::file || !session().project()) return nullptr;
  return edited;
}

SaveOutcome App::autosave() {
  settle_background_save();
  const Card* edited = savable_card();
  if (!edited) return SaveOutcome::nothing_to_do;
  const std::string id = edited->id;
  SavedText saved = saved_text();
  note_text_taken();
  auto outcome = session().project()->set_body_checked(id, *saved.text, editor.baseline_sha);
  return take_write_outcome(id, std::move(saved), std::move(outcome));
}

SaveOutcome App::take_write_outcome(const std::string& id, SavedText saved,
                                    tessomar_common::Result<BodyWriteOutcome> outcome) {
  notify();
  if (!outcome) {
    editor.save_state = SaveState::failed;
    editor.save_note = i18n::trf("toast.save_failed_with_reason",
                                 {{"e", i18n::error_text(outcome.error(), card_file(session().project(), id))}});
    return SaveOutcome::failed;
  }
  if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
    apply_written(id, std::move(saved), written->fingerprint, written->warning);
    session().schedule_idle_reindex();
    return SaveOutcome::written;
  }
  if (auto* changed = std::get_if<BodyWriteOutcome::ChangedOnDisk>(&outcome->v)) {
    editor.conflict_disk_text = std::move(changed->disk_text);
    editor.save_state = SaveState::changed_on_disk;
    return SaveOutcome::changed_on_disk;
  }
  if (std::holds_alternative<BodyWriteOutcome::DeletedOnDisk>(outcome->v)) {
    editor.save_state = SaveState::deleted_on_disk;
    editor.save_note.reset();
    return SaveOutcome::deleted_on_disk;
  }
  editor.save_state = SaveState::failed;
  editor.save_note =
      unreadable_text(std::get<BodyWriteOutcome::Unreadable>(outcome->v), card_file(session().project(), id));
  return SaveOutcome::failed;
}

void App::apply_written(const std::string& id, SavedText saved, const std::string& fingerprint,
                        const std::optional<std::string>& warning) {
  std::string old = session().take_written_body(id, std::move(saved.canonical));
  // Counting the growth reads the writing log; it runs off the UI thread, dated now, and the old
  // and new texts are freed there too.
  work_pool().start([today = stats::local_today(), old = std::move(old), text = saved.text] {
    stats::record_delta_on(today, old, *text);
  });
  studio().book_changed();
  if (editor.editing_id != id) return;
  editor.baseline_sha = fingerprint;
  editor.conflict_disk_text.reset();
  editor.save_state = SaveState::clean;
  editor.save_note = warning ? std::optional<std::string>(i18n::tr("toast.reconcile_failed_after_save")) : std::nullopt;
  // Text typed while the write ran is not on disk yet: it stays dirty and gets its own save.
  editor.dirty = editor.edits != saved.edits && utf8::trim_end(text_to_save()) != utf8::trim_end(*saved.text);
  if (editor.dirty) {
    editor.save_state = SaveState::unsaved;
    schedule_autosave();
  } else {
    journal_saved_clean(id);
  }
  tell(&Feature::editor_text_settled);
}

void App::autosave_notify() {
  // A write already under way reschedules the next one when it is delivered, if text is left.
  if (editor.in_flight) return;
  const SaveState before = editor.save_state;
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
  job->snapshot = inputs.editor->raw_text();
  job->saved.edits = editor.edits;
  job->rel = target->rel;
  job->open_generation = session().state().open_generation;
  job->state_before = before;
  job->record = session().project()->start_leaf_record(target->rel);
  editor.in_flight = job;
  note_text_taken();
  QPointer<App> self(this);
  work_pool().start([self, job, target = std::move(*target), baseline = editor.baseline_sha] {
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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, job] {
          if (self) self->finish_background_save(job);
        },
        Qt::QueuedConnection);
  });
}

void App::settle_background_save() {
  if (editor.in_flight) finish_background_save(editor.in_flight);
}

void App::finish_background_save(std::shared_ptr<BackgroundSave> job) {
  if (editor.in_flight != job) return;  // already taken by a save that had to wait for it
  tessomar_common::Result<BodyWriteOutcome> outcome = tessomar_common::Error::msg("");
  tessomar_project::tree::LeafScans scans;
  {
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&job] { return job->outcome.has_value(); });
    outcome = std::move(*job->outcome);
    if (job->scan) scans.emplace(job->rel, std::move(*job->scan));
  }
  editor.in_flight.reset();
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

void App::announce_save_trouble(SaveState before, SaveOutcome outcome) {
  // Each kind of trouble is told once, when its state is entered; the banner carries it after.
  if (outcome == SaveOutcome::failed && before != SaveState::failed) {
    flash_err(i18n::tr("toast.autosave_failed"));
  } else if (outcome == SaveOutcome::changed_on_disk && before != SaveState::changed_on_disk) {
    flash_err(i18n::tr("toast.file_modified_externally"));
  } else if (outcome == SaveOutcome::deleted_on_disk && before != SaveState::deleted_on_disk) {
    flash_err(i18n::tr("toast.file_deleted_externally"));
  }
}

bool App::ensure_saved() {
  // Nothing may be written while the projects folder moves, so unsaved text keeps the author
  // where they are rather than being left behind.
  if (editor.dirty && library().state().lifecycle.storage_migrating) {
    flash_err(i18n::tr("toast.migrating_storage"));
    return false;
  }
  switch (autosave()) {
    case SaveOutcome::failed:
      flash_err(i18n::tr("toast.save_failed_aborted"));
      return false;
    case SaveOutcome::changed_on_disk:
      flash_err(i18n::tr("toast.file_modified_externally_resolve"));
      return false;
    case SaveOutcome::deleted_on_disk:
      flash_err(i18n::tr("toast.file_deleted_externally_resolve"));
      return false;
    case SaveOutcome::written:
    case SaveOutcome::nothing_to_do:
      return true;
  }
  return true;
}

void App::exit_editing() {
  settle_background_save();
  clear_editor();
  if (session().project()) session().reload_with_cards(session().project()->list_cards());
}

std::string App::normalize_editor_body() {
  const std::string text = text_to_save();
  std::string canonical = tessomar_project::canonical(text);
  if (canonical != text) inputs.editor->replace_all_as_one_edit(canonical);
  return canonical;
}

}  // namespace tessomar_desktop
