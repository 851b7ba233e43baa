// Putting a card's text into the editor: the text becomes the save baseline.

#include "common/ident.h"
#include "desktop/app/app.h"

namespace tessomar_desktop {

void App::load_editor(const std::string& id, const std::string& text) {
  inputs.editor->set_text(text);
  editor.editing_id = id;
  editor.baseline_sha = tessomar_common::fingerprint_text(text);
  editor.dirty = false;
  editor.conflict_disk_sha.reset();
  editor.conflict_disk_text.reset();
  editor.save_state = SaveState::clean;
}

void App::clear_editor() {
  inputs.editor->clear();
  editor.editing_id.reset();
  editor.baseline_sha.reset();
  editor.dirty = false;
  editor.conflict_disk_sha.reset();
  editor.conflict_disk_text.reset();
  editor.save_state = SaveState::clean;
}

}  // namespace tessomar_desktop
