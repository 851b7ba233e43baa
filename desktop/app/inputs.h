#pragma once
// The text inputs of the window. `App` creates all of them when it is built, as hidden children of
// the window that a view places when it draws them; the object name of each is its field's name.
// The window owns the widgets, so they outlive `App` only while the window does.

#include <vector>

#include "desktop/components/text_input.h"

namespace tessomar_desktop {

struct Inputs {
  TextInput* editor = nullptr;
  TextInput* tree_search_input = nullptr;
  TextInput* chat_search_input = nullptr;
  TextInput* palette_input = nullptr;
  TextInput* find_input = nullptr;
  TextInput* cmdk_input = nullptr;
  TextInput* new_project_title_input = nullptr;
  TextInput* chat_input = nullptr;
  TextInput* join_link_input = nullptr;
  TextInput* invite_link_field = nullptr;
  TextInput* ref_switch_input = nullptr;
  TextInput* style_name_input = nullptr;
  TextInput* style_key_input = nullptr;
  TextInput* style_rules_input = nullptr;
  TextInput* pref_name_input = nullptr;
  TextInput* pref_content_input = nullptr;
  TextInput* ai_style_input = nullptr;
  TextInput* typeset_hint_input = nullptr;
  TextInput* join_title_input = nullptr;
  TextInput* projects_search_input = nullptr;
  TextInput* rename_input = nullptr;
  TextInput* psettings_title_input = nullptr;
  TextInput* psettings_author_input = nullptr;
  TextInput* moment_note_input = nullptr;
  // The backup's recovery passphrase and its repetition; their text shows as dots.
  TextInput* backup_passphrase_input = nullptr;
  TextInput* backup_passphrase_again_input = nullptr;
  TextInput* restore_passphrase_input = nullptr;

  // Every input in the order they are created.
  std::vector<TextInput*> all() const;
};

}  // namespace tessomar_desktop
