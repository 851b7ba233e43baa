// The actions of the banner above the editor when a save was refused or failed, and the immediate
// write that version checkpoints and room syncs run before they read the card from disk. None of
// them overwrites a version the author has not seen: keep-mine expects the disk text the banner
// showed, rebuilding writes only where no file is, every other write expects the save baseline.

#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/failure_text.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::save {

namespace {

using tessomar_project::ops::BodyWriteOutcome;
using tessomar_project::format::BodyRead;

}  // namespace

void Save::retry_save() {
  switch (autosave()) {
    case SaveOutcome::written:
      app().flash(i18n::tr("toast.saved"));
      break;
    case SaveOutcome::nothing_to_do:
      app().flash(i18n::tr("toast.no_need_save"));
      break;
    case SaveOutcome::failed:
      app().flash_err(i18n::tr("toast.retry_still_failed"));
      break;
    case SaveOutcome::changed_on_disk:
      app().flash_err(i18n::tr("toast.file_modified_externally"));
      break;
    case SaveOutcome::deleted_on_disk:
      app().flash_err(i18n::tr("toast.file_deleted_externally"));
      break;
  }
  app().notify();
}

bool Save::conflict_card_gone() {
  settle_background_save();
  if (state_.editing_id) return false;
  clear();
  app().flash_err(i18n::tr("toast.conflict_gone"));
  app().notify();
  return true;
}

void Save::take_disk_version() {
  const std::string id = *state_.editing_id;
  if (session().project()) session().reload_with_cards(session().project()->list_cards(tessomar_project::Project::Bodies::skip));
  if (state_.editing_id != id) {
    exit_editing();
    app().flash_err(i18n::tr("toast.card_deleted_exit"));
    return;
  }
  if (!session().project()) return;
  auto read = session().project()->read_body_for_edit(id);
  if (read) {
    if (auto* text = std::get_if<BodyRead::Text>(&read->v)) {
      // The caret stays at the same place in the text, carried through what the other version
      // changed, as the author's next word expects.
      const std::string mine = app().editor()->text();
      const std::size_t caret = app().editor()->caret_char();
      load(id, text->text);
      app().editor()->move_caret_to_char(tessomar_common::utf8::carry_through_change(mine, app().editor()->text(), caret));
      app().flash(i18n::tr("toast.loaded_disk_version"));
      return;
    }
    if (auto* unreadable = std::get_if<BodyRead::Unreadable>(&read->v)) {
      app().flash_err(i18n::trf("toast.disk_unreadable_use_mine",
                          {{"why", unreadable_text(*unreadable, card_file(session().project(), id))}}));
      return;
    }
  }
  exit_editing();
  app().flash_err(i18n::tr("toast.card_deleted_exit"));
}

void Save::conflict_take_disk() {
  if (conflict_card_gone()) return;
  take_disk_version();
  app().notify();
}

void Save::conflict_keep_mine() {
  if (conflict_card_gone()) return;
  if (!state_.conflict_disk_text) {
    app().flash_err(i18n::tr("toast.conflict_baseline_missing"));
    app().notify();
    return;
  }
  // The version the banner showed is the one allowed to be replaced, not the old baseline.
  const std::string expected = tessomar_common::fingerprint_text(*state_.conflict_disk_text);
  const std::string id = *state_.editing_id;
  SavedText saved = saved_text();
  if (!session().project()) return;
  auto outcome = session().project()->set_body_checked(id, *saved.text, expected);
  app().notify();
  if (!outcome) {
    app().flash_err(i18n::trf("toast.overwrite_failed",
                        {{"e", i18n::error_text(outcome.error(), card_file(session().project(), id))}}));
    return;
  }
  if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
    apply_written(id, std::move(saved), written->fingerprint, written->warning);
    app().flash(i18n::tr("toast.kept_mine_overwrote"));
  } else if (auto* changed = std::get_if<BodyWriteOutcome::ChangedOnDisk>(&outcome->v)) {
    state_.conflict_disk_text = std::move(changed->disk_text);
    state_.save_state = SaveState::changed_on_disk;
    app().flash_err(i18n::tr("toast.conflict_changed_again"));
  } else if (std::holds_alternative<BodyWriteOutcome::DeletedOnDisk>(outcome->v)) {
    state_.save_state = SaveState::deleted_on_disk;
    state_.save_note.reset();
    app().flash_err(i18n::tr("toast.conflict_deleted_during"));
  } else {
    state_.save_state = SaveState::failed;
    state_.save_note = i18n::trf(
        "toast.disk_became_unreadable",
        {{"why", unreadable_text(std::get<BodyWriteOutcome::Unreadable>(outcome->v), card_file(session().project(), id))}});
    app().flash_err(i18n::tr("toast.disk_unreadable_manual_fix"));
  }
}

void Save::conflict_keep_both() {
  if (conflict_card_gone()) return;
  const Card* edited = session().card(*state_.editing_id);
  if (!session().project() || !edited) return;
  // The author's version becomes a new card right after the conflicting one; only once it is on
  // disk does the editor take the other version, so no step can lose either.
  const std::string title = i18n::trf("editor.keep_both_title", {{"title", edited->title}});
  auto copy = session().project()->add_card_after(edited->id, title, text_to_save(), false, edited->format);
  if (!copy) {
    app().flash_err(i18n::trf("toast.keep_both_failed", {{"e", i18n::error_text(copy.error())}}));
    app().notify();
    return;
  }
  take_disk_version();
  if (state_.save_state == SaveState::clean && state_.editing_id) {
    app().flash(i18n::trf("toast.kept_both", {{"title", title}}));
  }
  app().notify();
}

void Save::recover_missing_file() {
  settle_background_save();
  if (!state_.editing_id) {
    clear();
    app().notify();
    return;
  }
  const std::string id = *state_.editing_id;
  SavedText saved = saved_text();
  if (!session().project()) return;
  // No expected fingerprint: the write goes through only while no file is at the card's path.
  auto outcome = session().project()->set_body_checked(id, *saved.text, std::nullopt);
  app().notify();
  if (!outcome) {
    state_.save_state = SaveState::failed;
    state_.save_note = i18n::trf("toast.recover_failed_note",
                                 {{"e", i18n::error_text(outcome.error(), card_file(session().project(), id))}});
    note_folder_gone();
    app().flash_err(i18n::tr(state_.folder_gone ? "toast.folder_gone_typed" : "toast.recover_failed_check_disk"));
    return;
  }
  if (auto* written = std::get_if<BodyWriteOutcome::Written>(&outcome->v)) {
    apply_written(id, std::move(saved), written->fingerprint, written->warning);
    app().flash(i18n::tr("toast.recovered_file"));
  } else if (auto* changed = std::get_if<BodyWriteOutcome::ChangedOnDisk>(&outcome->v)) {
    state_.conflict_disk_text = std::move(changed->disk_text);
    state_.save_state = SaveState::changed_on_disk;
    app().flash_err(i18n::tr("toast.recover_conflict_new_file"));
  } else if (std::holds_alternative<BodyWriteOutcome::DeletedOnDisk>(outcome->v)) {
    state_.save_state = SaveState::failed;
    state_.save_note.reset();
    app().flash_err(i18n::tr("toast.recover_failed_disk_state"));
  } else {
    state_.save_state = SaveState::failed;
    state_.save_note = i18n::trf(
        "toast.recover_unreadable_note",
        {{"why", unreadable_text(std::get<BodyWriteOutcome::Unreadable>(outcome->v), card_file(session().project(), id))}});
    app().flash_err(i18n::tr("toast.recover_unreadable"));
  }
}

void Save::discard_editing() {
  exit_editing();
  app().flash(i18n::tr("toast.discard_accepted"));
  app().notify();
}

void Save::retry_reconcile() {
  if (!session().project()) return;
  // The full rescan clears the save note once its result is merged, and says so when it fails.
  app().flash(i18n::tr(session().rescan_project(true) ? "toast.reconcile_ok" : "toast.reconcile_busy"));
  app().notify();
}

std::variant<std::shared_ptr<const std::string>, SyncRefusal> Save::sync_editor_to_disk(const std::string& id) {
  settle_background_save();
  auto refuse = [](const char* key) { return SyncRefusal{std::string(i18n::tr(key))}; };
  if (storage_moving()) return refuse("toast.storage_busy_no_version");
  if (!state_.baseline_sha) return refuse("toast.no_save_baseline");
  SavedText saved = saved_text();
  const std::shared_ptr<const std::string> text = saved.text;
  if (!session().project()) return refuse("toast.open_card_before_version");
  auto outcome = session().project()->set_body_checked(id, *text, state_.baseline_sha);
  const bool unreadable = outcome && std::holds_alternative<BodyWriteOutcome::Unreadable>(outcome->v);
  app().notify();
  switch (take_write_outcome(id, std::move(saved), std::move(outcome))) {
    case SaveOutcome::written:
    case SaveOutcome::nothing_to_do:
      return text;
    case SaveOutcome::changed_on_disk:
      return refuse("toast.file_modified_externally_resolve");
    case SaveOutcome::deleted_on_disk:
      return refuse("toast.file_deleted_externally_resolve");
    case SaveOutcome::failed:
      break;
  }
  return refuse(unreadable ? "toast.disk_unreadable_no_version" : "toast.save_failed_check_disk");
}

}  // namespace tessomar_desktop::save
