// Putting a card's text into the editor: the text becomes the save baseline; and code's edits of
// that text, which count as typing.

#include "common/ident.h"
#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

void reset_save_state(EditorState& editor) {
  editor.dirty = false;
  editor.conflict_disk_text.reset();
  editor.save_note.reset();
  editor.save_state = SaveState::clean;
}

}  // namespace

void App::load_editor(const std::string& id, const std::string& text) {
  // A write still running for the card being left is taken in first, so its answer cannot land
  // on the new card.
  settle_background_save();
  inputs.editor->set_text(text);
  editor.editing_id = id;
  editor.baseline_sha = tessomar_common::fingerprint_text(text);
  reset_save_state(editor);
  note_text_taken();
  studio().after_editor_load();
  tell(&Feature::editor_text_settled);
}

void App::after_editor_edit() {
  editor.dirty = true;
  // A conflict or a vanished file keeps its banner until the author resolves it.
  if (editor.save_state != SaveState::changed_on_disk && editor.save_state != SaveState::deleted_on_disk) {
    if (editor.save_state != SaveState::failed) editor.save_state = SaveState::unsaved;
    schedule_autosave();
  }
  journal_text_changed();
  tell(&Feature::after_editor_edit);
}

void App::clear_editor() {
  settle_background_save();
  inputs.editor->clear();
  editor.editing_id.reset();
  editor.baseline_sha.reset();
  reset_save_state(editor);
  note_text_taken();
}

void App::sync_editing_body() {
  if (!editor.editing_id || !editor.baseline_sha || editor.conflict_disk_text || !session().project()) return;
  // A save still being written reports its own outcome; the change it makes raises the watch again.
  if (editor.in_flight) return;
  std::optional<tessomar_project::format::BodyRead> read =
      session().project()->read_body_for_edit_if_local(*editor.editing_id);
  const auto* text = read ? std::get_if<tessomar_project::format::BodyRead::Text>(&read->v) : nullptr;
  if (!text || tessomar_common::fingerprint_text(text->text) == *editor.baseline_sha) return;
  if (editor.dirty) {
    editor.conflict_disk_text = text->text;
    editor.save_state = SaveState::changed_on_disk;
  } else {
    load_editor(*editor.editing_id, text->text);
  }
  notify();
}

}  // namespace tessomar_desktop
