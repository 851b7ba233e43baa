// Edits code makes in the card editor: quotations of other cards at the caret, the bold key, the
// Tab key, each treated like typing afterwards.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/editor/quotation.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::insert_into_editor(const std::string& text) {
  app().inputs.editor->insert_at_caret(text);
  app().after_editor_edit();
}

bool Studio::can_insert_here() {
  close_overlay();
  if (writing_file_card()) return true;
  app().flash(i18n::tr("toast.insert_need_card"));
  return false;
}

void Studio::insert_from(const std::string& id) {
  if (!can_insert_here()) return;
  const Card* quoted = app().session().card(id);
  if (quoted == nullptr) return;
  insert_into_editor(editor::quotation_text(studio::has_name(quoted->title), quoted->body));
  app().flash(i18n::tr("toast.inserted_at_cursor"));
}

void Studio::insert_from_corpus(const std::string& root, const std::string& id) {
  if (!can_insert_here()) return;
  const Generation generation = app().session().state().open_generation;
  const std::optional<std::string> chosen_for = app().save().state().editing_id;
  app().run_in_background(
      [root, id]() -> std::optional<std::string> {
        // Read-only: quoting never writes into the other project.
        auto other = Project::open_impl(root, true);
        if (!other) return std::nullopt;
        auto quoted = other->get_card(id);
        if (!quoted) return std::nullopt;
        return editor::quotation_text(studio::has_name(quoted->title), quoted->body);
      },
      [this, generation, chosen_for](App& a, std::optional<std::string> quotation) {
        // A quotation never lands in another project's card, outside the editor, or in a card
        // other than the one it was chosen for.
        if (a.session().state().open_generation != generation || !writing_file_card()) return;
        if (a.save().state().editing_id != chosen_for) {
          a.flash(i18n::tr("toast.quote_card_changed"));
          return;
        }
        if (!quotation) {
          a.flash_err(i18n::tr("toast.card_unreadable_short"));
          return;
        }
        insert_into_editor(*quotation);
        a.flash(i18n::tr("toast.inserted_corpus_at_cursor"));
      });
}

bool Studio::on_editor_format_key(int key, Qt::KeyboardModifiers modifiers) {
  if (!modifiers.testFlag(Qt::ControlModifier)) return false;
  if (key != Qt::Key_B || (modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  insert_into_editor("**" + app().inputs.editor->selected_text() + "**");
  return true;
}

void Studio::on_tab_key() {
  namespace utf8 = tessomar_common::utf8;
  TextInput& input = *app().inputs.editor;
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
