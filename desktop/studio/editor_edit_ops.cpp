// Edits code makes in the card editor: a text at the caret, the bold key and the Tab key, each
// treated like typing afterwards.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace utf8 = tessomar_common::utf8;

void Studio::insert_into_editor(const std::string& text) {
  app().editor()->insert_at_caret(text);
  app().after_editor_edit();
}

bool Studio::on_editor_format_key(int key, Qt::KeyboardModifiers modifiers) {
  if (!modifiers.testFlag(Qt::ControlModifier)) return false;
  if (key != Qt::Key_B || (modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  insert_into_editor("**" + app().editor()->selected_text() + "**");
  return true;
}

void Studio::on_tab_key() {
  TextInput& input = *app().editor();
  const std::string text = input.text();
  const std::size_t caret = utf8::char_to_byte(text, input.caret_char());
  const auto [start, line] = logic::line_at_caret(text, caret);
  switch (logic::tab_action_for_line(line)) {
    case 1:
      // Two spaces before a list item nest it one level deeper.
      input.insert_at(utf8::byte_to_utf16(text, start), "  ");
      break;
    case 2:
      return;
    default:
      input.insert_at_caret("\u3000\u3000");
      break;
  }
  app().after_editor_edit();
}

}  // namespace tessomar_desktop::studio
