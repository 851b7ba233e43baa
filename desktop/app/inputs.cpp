// What the subscribed text inputs do on their events.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace utf8 = tessomar_common::utf8;

void App::subscribe_inputs() {
  // One connection per input event; the studio, the library and the chat follow their own inputs.
  subscriptions_.push_back(connect(inputs.editor, &TextInput::changed, this, [this] { on_editor_changed(); }));
  subscriptions_.push_back(connect(inputs.editor, &TextInput::blurred, this, [this] { on_editor_blur(); }));
  subscriptions_.push_back(connect(inputs.tree_search_input, &TextInput::changed, this, [this] {
    set_tree_filters(inputs.tree_search_input->text(), cards.tree_status_filter);
    notify();
  }));
  subscriptions_.push_back(connect(inputs.tree_search_input, &TextInput::changed, this, [this] {
    set_tree_filters(inputs.tree_search_input->text(), cards.tree_status_filter);
    notify();
  }));
  subscriptions_.push_back(
      connect(inputs.rename_input, &TextInput::enter_pressed, this, [this] { commit_rename(); }));
  subscriptions_.push_back(connect(inputs.rename_input, &TextInput::blurred, this, [this] { commit_rename(); }));
}

void App::on_editor_changed() {
  ++editor.edits;
  if (editor.editing_id) {
    for (const Card& card : session().state().list) {
      if (card.id != *editor.editing_id) continue;
      // Copying a long text out of the editor at every key costs more than the key itself; texts
      // of different lengths differ, so only an edit that keeps the length compares them.
      EditorState::ListedLength& listed = editor.listed_length;
      if (listed.id != card.id || listed.revision != session().state().list_revision || listed.text_at != card.body.data() ||
          listed.bytes != card.body.size()) {
        const std::string_view body = utf8::trim_end(card.body);
        listed = {card.id, session().state().list_revision, card.body.data(), card.body.size(), utf8::byte_to_utf16(body, body.size())};
      }
      if (inputs.editor->trimmed_length() != listed.units || utf8::trim_end(card.body) != utf8::trim_end(inputs.editor->text())) {
        editor.dirty = true;
        // No save is scheduled while a conflict with the disk is open.
        if (editor.save_state != SaveState::changed_on_disk && editor.save_state != SaveState::deleted_on_disk) {
          if (editor.save_state != SaveState::failed) editor.save_state = SaveState::unsaved;
          schedule_autosave();
        }
        journal_text_changed();
      }
      break;
    }
  }
  notify();
}

void App::on_editor_blur() {
  autosave_notify();
  if (editor.save_state == SaveState::clean) normalize_editor_body();
}

}  // namespace tessomar_desktop
