// Putting a card's text into the editor: the text becomes the save baseline.

#include "common/ident.h"
#include "desktop/app/app.h"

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
  editor.frontmatter_open = false;
  preview.body_preview_open = false;
}

void App::clear_editor() {
  settle_background_save();
  inputs.editor->clear();
  editor.editing_id.reset();
  editor.baseline_sha.reset();
  reset_save_state(editor);
}

}  // namespace tessomar_desktop
