// What the subscribed text inputs do on their events.

#include "common/utf8.h"
#include "desktop/app/app.h"

namespace tessomar_desktop {

namespace utf8 = tessomar_common::utf8;

void App::subscribe_inputs() {
  // One connection per input event: ten inputs, two of which also react to losing focus.
  subscriptions.push_back(connect(editor, &TextInput::changed, this, [this] { on_editor_changed(); }));
  subscriptions.push_back(connect(editor, &TextInput::blurred, this, [this] { on_editor_blur(); }));
  subscriptions.push_back(connect(tree_search_input, &TextInput::changed, this, [this] {
    set_tree_filters(tree_search_input->text(), tree_status_filter);
    notify();
  }));
  subscriptions.push_back(connect(chat_search_input, &TextInput::changed, this,
                                  [this] { on_chat_search_changed(chat_search_input->text()); }));
  subscriptions.push_back(connect(palette_input, &TextInput::changed, this, [this] {
    palette_query = palette_input->text();
    palette_cursor = 0;
    corpus_find_async(std::string(utf8::trim(palette_query)), 0);
    notify();
  }));
  subscriptions.push_back(connect(find_input, &TextInput::changed, this, [this] {
    find_query = find_input->text();
    find_cursor = 0;
    corpus_find_async(std::string(utf8::trim(find_query)), 2);
    notify();
  }));
  subscriptions.push_back(connect(cmdk_input, &TextInput::changed, this, [this] {
    cmdk_query = cmdk_input->text();
    cmdk_cursor = cmdk_enabled_idx().value_or(0);
    cmdk_scroll.request += 1;
    cmdk_scroll.row = 0;
    notify();
  }));
  subscriptions.push_back(connect(ref_switch_input, &TextInput::changed, this, [this] {
    ref_switch_query = ref_switch_input->text();
    notify();
  }));
  subscriptions.push_back(connect(chat_input, &TextInput::enter_pressed, this, [this](bool modified) {
    if (modified) return;
    chat_ask(chat_input->text());
    notify();
  }));
  subscriptions.push_back(connect(projects_search_input, &TextInput::changed, this, [this] {
    projects_query = projects_search_input->text();
    projects_page = 0;
    notify();
  }));
  subscriptions.push_back(connect(rename_input, &TextInput::enter_pressed, this, [this] { commit_rename(); }));
  subscriptions.push_back(connect(rename_input, &TextInput::blurred, this, [this] { commit_rename(); }));
}

void App::on_editor_changed() {
  std::string text = editor->text();
  if (editing_id) {
    for (const Card& card : cards) {
      if (card.id != *editing_id) continue;
      if (utf8::trim_end(card.body) != utf8::trim_end(text)) {
        dirty = true;
        // No save is scheduled while a conflict with the disk is open.
        if (save_state != SaveState::changed_on_disk && save_state != SaveState::deleted_on_disk) {
          if (save_state != SaveState::failed) save_state = SaveState::unsaved;
          schedule_autosave();
        }
      }
      break;
    }
  }
  notify();
}

void App::on_editor_blur() {
  autosave_notify();
  if (save_state == SaveState::clean) normalize_editor_body();
}

}  // namespace tessomar_desktop
