// Keeping the editor's card on disk: the 900 ms debounced save and the save the author asks for
// (Ctrl+S), which both write in the background so typing never waits for the disk; the save that
// must finish before the author leaves a card; and what every kind of refusal does to the save
// state.

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/fs.h"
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

namespace {

// The stored form of `text`, sharing its storage when it is in that form already.
tessomar_common::SharedText stored_form(const std::shared_ptr<const std::string>& text) {
  const std::string_view kept = utf8::trim_end(*text);
  if (kept.size() + 1 == text->size() && text->back() == '\n') return tessomar_common::SharedText(text);
  return tessomar_project::canonical(*text);
}

}  // namespace

SavedText Save::saved_text() const {
  auto text = std::make_shared<const std::string>(text_to_save());
  const std::string_view kept = utf8::trim_end(*text);
  return SavedText{text, stored_form(text), state_.edits, utf8::byte_to_utf16(kept, kept.size())};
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
    note_folder_gone();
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
    note_folder_gone();
    return SaveOutcome::deleted_on_disk;
  }
  state_.save_state = SaveState::failed;
  state_.save_note =
      unreadable_text(std::get<BodyWriteOutcome::Unreadable>(outcome->v), card_file(session().project(), id));
  note_folder_gone();
  return SaveOutcome::failed;
}

void Save::note_folder_gone() {
  std::error_code ec;
  state_.folder_gone = session().project() && !std::filesystem::is_directory(session().project()->root(), ec);
  if (!state_.folder_gone) state_.folder_gone_told = false;
}

void Save::apply_written(const std::string& id, SavedText saved, const std::string& fingerprint,
                        const std::optional<std::string>& warning) {
  tessomar_common::SharedText old = session().take_written_body(id, std::move(saved.canonical), fingerprint);
  // The listed text is now the stored form, whose length without trailing white space is the
  // written text's: the next key compares lengths without measuring the whole text again.
  if (const Card* card = session().card(id)) {
    const tessomar_common::SharedText listed = session().text_of(*card);
    state_.listed_length = {id, session().state().list_revision, listed.data(), listed.size(), saved.trimmed_units};
  }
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
  // The folder took the write: it is there again, and its going is told anew should it go again.
  state_.folder_gone = false;
  state_.folder_gone_told = false;
  state_.save_note = warning ? std::optional<std::string>(i18n::tr("toast.reconcile_failed_after_save")) : std::nullopt;
  // Text typed while the write ran is not on disk yet: it stays dirty and gets its own save. A
  // length that differs tells it without a copy of the editor's text.
  state_.dirty = state_.edits != saved.edits && (app().editor()->trimmed_length() != saved.trimmed_units ||
                                                 utf8::trim_end(text_to_save()) != utf8::trim_end(*saved.text));
  if (state_.dirty) {
    state_.save_state = SaveState::unsaved;
    schedule_autosave();
  } else {
    journal_saved_clean(id);
  }
  text_settled.tell();
}

TakenText Save::take_text(const std::string& id) {
  TakenText taken;
  taken.edits = state_.edits;
  // A clean editor (Ctrl+S with nothing typed) is written from the card's listed text, which it
  // holds: starting the journal for it would write the whole text there too.
  if (!state_.dirty && state_.editing_id == id) {
    if (const Card* card = session().card(id)) taken.listed = session().text_of(*card).shared();
    if (taken.listed) return taken;
  }
  // The text is made up on the pool from the journal's changes; only when the journal does not
  // follow the editor is a snapshot taken here (a copy of the editor's characters).
  taken.from_journal = text_from_journal(id);
  if (!taken.from_journal) taken.snapshot = app().editor()->raw_text();
  return taken;
}

void Save::autosave_notify() {
  // A write already under way reschedules the next one when it is delivered, if text is left.
  if (state_.in_flight) return;
  const Card* edited = savable_card();
  if (!edited) return;
  const std::string id = edited->id;
  start_background_save(id, take_text(id), state_.save_state, {});
}

namespace {

// The save failed, or found the card gone, because the project's folder went.
bool folder_gone_meant(const EditorState& state, SaveOutcome outcome) {
  return state.folder_gone && (outcome == SaveOutcome::failed || outcome == SaveOutcome::deleted_on_disk);
}

// What an asked save that did not land tells the author, from the state its outcome left: the
// banner that resolves a conflict or a card gone, or the reason with the ways on (the retry, the
// text kept in the editor and the journal).
SyncRefusal asked_refusal(const EditorState& state, SaveOutcome outcome) {
  if (folder_gone_meant(state, outcome)) return {std::string(i18n::tr("toast.folder_gone_typed"))};
  if (outcome == SaveOutcome::changed_on_disk) return {std::string(i18n::tr("toast.file_modified_externally_resolve"))};
  if (outcome == SaveOutcome::deleted_on_disk) return {std::string(i18n::tr("toast.file_deleted_externally_resolve"))};
  return {i18n::trf("save.asked_failed",
                    {{"why", state.save_note ? *state.save_note : std::string(i18n::tr("toast.save_failed_check_disk"))}})};
}

}  // namespace

void Save::tell_asked(const SaveLanded& landed, SaveOutcome outcome) {
  if (outcome == SaveOutcome::written) {
    landed(std::nullopt);
    return;
  }
  if (outcome == SaveOutcome::failed) retry_failed_later();
  // The refusal tells the folder's going, as the autosave's first failure would have.
  if (folder_gone_meant(state_, outcome)) state_.folder_gone_told = true;
  landed(asked_refusal(state_, outcome));
}

void Save::save_asked(const std::string& id, SaveLanded landed) {
  auto refuse = [&landed](const char* key) { landed(SyncRefusal{std::string(i18n::tr(key))}); };
  if (storage_moving()) return refuse("toast.storage_busy_no_version");
  if (!state_.baseline_sha || state_.editing_id != id) return refuse("toast.no_save_baseline");
  if (!session().project()) return refuse("toast.open_card_before_version");
  // The text is taken now, as the author asked; it is written once the write running is in, with
  // the fingerprint that write leaves as its expected text.
  TakenText text = take_text(id);
  if (state_.in_flight) {
    state_.asked_waiting = AskedSave{id, std::move(text), session().state().open_generation, std::move(landed)};
    return;
  }
  start_background_save(id, std::move(text), state_.save_state, std::move(landed));
}

void Save::start_asked_waiting() {
  if (state_.in_flight || !state_.asked_waiting) return;
  AskedSave asked = std::move(*std::exchange(state_.asked_waiting, std::nullopt));
  // Leaving waits for this save, so it is still the card and project it was asked for; a text
  // taken from another card's editor is never written over this one.
  if (!session().project() || session().state().open_generation != asked.open_generation ||
      state_.editing_id != asked.card_id) {
    asked.landed(SyncRefusal{std::string(i18n::tr("toast.open_card_before_version"))});
    return;
  }
  start_background_save(asked.card_id, std::move(asked.text), state_.save_state, std::move(asked.landed));
}

void Save::start_background_save(const std::string& id, TakenText text, SaveState before, SaveLanded landed) {
  auto target = session().project()->body_target(id);
  if (!target) {
    const SaveOutcome outcome = take_write_outcome(id, SavedText{}, std::move(target).error());
    if (landed) {
      tell_asked(landed, outcome);
    } else {
      announce_save_trouble(before, outcome);
    }
    return;
  }
  // Turning the text into UTF-8, writing it and taking it into the project's record all run on
  // the pool.
  auto job = std::make_shared<BackgroundSave>();
  job->card_id = id;
  job->from_journal = std::move(text.from_journal);
  job->snapshot = std::move(text.snapshot);
  job->listed = std::move(text.listed);
  job->saved.edits = text.edits;
  job->rel = target->rel;
  job->open_generation = session().state().open_generation;
  job->state_before = before;
  job->record = session().project()->start_leaf_record(target->rel);
  job->landed = std::move(landed);
  state_.in_flight = job;
  note_text_taken();
  app().run_in_background([job, target = std::move(*target), baseline = state_.baseline_sha] {
    std::shared_ptr<const std::string> text;
    if (std::optional<TextFromJournal> from = std::exchange(job->from_journal, std::nullopt)) {
      // The text the changes make up must be as long as the editor's was: anything else and the
      // save takes a copy of the editor's text instead.
      std::optional<tessomar_workspace::journal::SharedText> made = from->keeper->text_at(from->card, from->chain, from->revision);
      if (made && *made && utf8::byte_to_utf16(**made, (*made)->size()) == from->units) text = std::move(*made);
    } else if (job->listed) {
      text = std::move(job->listed);
    } else {
      text = std::make_shared<const std::string>(std::exchange(job->snapshot, QString()).toStdString());
    }
    if (!text) {
      {
        std::lock_guard lock(job->mutex);
        job->text_lost = true;
        job->outcome = tessomar_common::Error::msg("");
      }
      if (job->record) job->record->skip();
      job->done.notify_all();
      return job;
    }
    auto outcome = tessomar_project::ops::write_body_checked_at(target, *text, baseline);
    const bool written = outcome && std::holds_alternative<BodyWriteOutcome::Written>(outcome->v);
    std::optional<tessomar_project::format::LeafScan> scan;
    std::optional<tessomar_common::FileStamp> stamp;
    if (written) {
      stamp = tessomar_common::stamp_of(target.abs);
      scan = tessomar_project::format::scan_leaf(target.abs, target.root);
    }
    if (job->record && written) {
      job->record->run(std::move(scan));
    } else if (job->record) {
      job->record->skip();
    }
    {
      std::lock_guard lock(job->mutex);
      job->saved.canonical = stored_form(text);
      const std::string_view kept = utf8::trim_end(*text);
      job->saved.trimmed_units = utf8::byte_to_utf16(kept, kept.size());
      job->saved.text = std::move(text);
      job->stamp = stamp;
      job->scan = std::move(scan);
      job->outcome = std::move(outcome);
    }
    job->done.notify_all();
    return job;
  }, [this](App&, std::shared_ptr<BackgroundSave> written) {
    finish_background_save(std::move(written));
    start_asked_waiting();
  });
}

void Save::settle_background_save() {
  // An asked save waiting behind the write goes once that one is in, and is waited for as well: a
  // card, project or window left meanwhile loses neither its text nor its moment.
  while (state_.in_flight) {
    finish_background_save(state_.in_flight);
    start_asked_waiting();
  }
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
  const bool same_project = session().state().open_generation == job->open_generation;
  if (job->text_lost) {
    // Nothing was written: the journal stops following the editor and the save goes again, from a
    // copy of the editor's text. An asked save then holds the keys typed since it was asked too.
    start_journal_chain(nullptr, 0);
    if (!same_project) {
      if (job->landed) job->landed(SyncRefusal{std::string(i18n::tr("toast.open_card_before_version"))});
    } else if (job->landed && state_.editing_id == job->card_id && session().project()) {
      start_background_save(job->card_id, take_text(job->card_id), job->state_before, std::move(job->landed));
    } else {
      autosave_notify();
    }
    return;
  }
  // The file is written whatever happened since; only the record of the project it was written
  // for learns of it.
  const bool written = outcome && std::holds_alternative<BodyWriteOutcome::Written>(outcome->v);
  if (outcome && session().project() && same_project) {
    if (auto* w = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
      if (job->stamp) state_.own_write = EditorState::OwnWrite{job->card_id, w->fingerprint, *job->stamp};
      Status st = job->record ? session().project()->finish_leaf_record(job->record)
                              : session().project()->reload_local({job->rel}, scans);
      if (!st) w->warning = st.error().message();
    }
  } else if (!same_project) {
    // The text reached its own project's file; the moment asked for goes to that project.
    if (job->landed) {
      job->landed(written ? std::nullopt
                          : std::optional(SyncRefusal{std::string(i18n::tr("toast.save_failed_check_disk"))}));
    }
    return;
  }
  const SaveOutcome taken = take_write_outcome(job->card_id, std::move(job->saved), std::move(outcome));
  if (!job->landed) {
    announce_save_trouble(job->state_before, taken);
    return;
  }
  tell_asked(job->landed, taken);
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
  if (state_.folder_gone && (outcome == SaveOutcome::failed || outcome == SaveOutcome::deleted_on_disk)) {
    if (!std::exchange(state_.folder_gone_told, true)) app().flash_err(i18n::tr("toast.folder_gone_typed"));
    return;
  }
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
